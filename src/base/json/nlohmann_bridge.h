// Between the strict reader's tree and nlohmann values: a message already held as nlohmann (a page
// message) as a tree, so records are read from it by the same rules as from a file, and every
// outside JSON text (page and UI page messages, service answers) read strictly into nlohmann.
// Pure; any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "base/json/value.h"
#include "base/result.h"

namespace kv::json {

// Containers nested deeper than kMaxDepth become null.
Value from_nlohmann(const nlohmann::json& value);

// One outside JSON text read by the strict reader's rules (no byte-order mark, NUL byte, invalid
// UTF-8, lone surrogate or trailing text), and a member repeated in any object of it rejects the
// whole text, so that no two readers can take different values from one message.
Result<nlohmann::json> parse_message(std::string_view text);

}  // namespace kv::json
