// The catalog key of the test suites: the public half of the seed in test_catalog_signer.h.
#include "extensions/catalog/catalog_key.h"

namespace kv {

std::string_view built_in_catalog_key() { return "3eO8zsfzpmoRFfRdcg9NwTXDrnxOItyjj9se/WpJX/g="; }

}  // namespace kv
