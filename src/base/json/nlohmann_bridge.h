// A value already parsed by nlohmann (page messages) as a strict-reader tree, so records are
// read from it by the same rules as from a file. nlohmann has merged repeated keys by then.
// Pure; any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "base/json/value.h"

namespace kv::json {

// Containers nested deeper than kMaxDepth become null.
Value from_nlohmann(const nlohmann::json& value);

}  // namespace kv::json
