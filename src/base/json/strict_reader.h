// The strict JSON reader behind every profile file, record document and signed document: exactly
// one JSON value (RFC 8259) with only space, tab, line feed and carriage return around it. A
// leading byte-order mark, a NUL byte anywhere, invalid UTF-8, lone surrogate escapes, comments
// and trailing text are errors. Repeated keys are kept (see value.h); record readers decide.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/json/value.h"
#include "base/result.h"

namespace kv::json {

// Deepest nesting of arrays and objects accepted; deeper documents are refused rather than
// risk the stack of whoever walks or destroys the tree.
inline constexpr std::size_t kMaxDepth = 512;

Result<Value> parse_strict(std::string_view text);

}  // namespace kv::json
