// The UTS #46 mapping and status of every code point, at Unicode 17.0: the tables are generated
// at build time from the pinned data package in third_party/idna (the IDNA tables changed since
// the Unicode 15.0 of the system's ICU). Pure data; any thread.
#pragma once

#include <cstdint>
#include <span>

namespace kv::url {

enum class IdnaStatus : uint8_t { kValid, kMapped, kDeviation, kDisallowed, kIgnored };

// Code points `first` to `last` share `status`; a mapped range (always one code point) maps to
// `length` code points of kIdnaMappings from `offset`.
struct IdnaRange {
  char32_t first;
  char32_t last;
  IdnaStatus status;
  uint32_t offset;
  uint32_t length;
};

struct IdnaEntry {
  IdnaStatus status;
  std::span<const char32_t> mapping;
};

IdnaEntry idna_entry(char32_t cp);

}  // namespace kv::url
