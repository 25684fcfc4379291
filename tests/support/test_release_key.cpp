// The release key of the test builds: the public half of TestSigner::release_key().
#include "update/release_key.h"

namespace kv {

std::string_view built_in_release_key() { return "Fgsj7zZ4E0RLOmxIYNfntYjzwTxA/rAitkmPxdo/JUw="; }

}  // namespace kv
