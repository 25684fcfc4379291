// The current time as whole Unix seconds, the unit of every time in the program's files and
// messages. Any thread.
#pragma once

#include <cstdint>

#include "platform/system.h"

namespace kv {

// Whole seconds since 1970-01-01 UTC; 0 for a clock set before 1970.
uint64_t unix_time_seconds(const platform::System& system);

}  // namespace kv
