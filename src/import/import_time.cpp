/*
 * Converts time stamps and visit counts for the store, clamping values outside the range instead
 * of letting them wrap.
 */
#include "import/import_time.h"

namespace kv::import {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kWindowsEpochOffset = 11644473600;

}  // namespace

uint64_t firefox_time(int64_t microseconds) {
  int64_t seconds = microseconds / 1000000;  // truncates toward zero
  return seconds < 1 ? 0 : static_cast<uint64_t>(seconds);
}

uint64_t chromium_time(int64_t microseconds) {
  int64_t seconds = microseconds / 1000000;
  // Comparing before subtracting keeps the unsigned result from wrapping: 11644473601000000
  // microseconds gives 1, and anything up to 1970 gives 0.
  return seconds > kWindowsEpochOffset ? static_cast<uint64_t>(seconds - kWindowsEpochOffset) : 0;
}

uint32_t visit_count(int64_t count) {
  if (count < 1) return 1;
  if (count > int64_t{UINT32_MAX}) return UINT32_MAX;
  return static_cast<uint32_t>(count);
}

}  // namespace kv::import
