// The other browsers' time stamps as whole Unix seconds, never negative. Pure; any thread.
#pragma once

#include <cstdint>

namespace kv::import {

// Firefox: microseconds since 1970.
uint64_t firefox_time(int64_t microseconds);
// Chromium: microseconds since 1601-01-01.
uint64_t chromium_time(int64_t microseconds);

// A visit count as the store keeps it: at least 1, at most 4,294,967,295.
uint32_t visit_count(int64_t count);

}  // namespace kv::import
