#include "base/url/idna_table.h"

#include <algorithm>
#include <iterator>

namespace kv::url {
namespace {
#include "idna_table.inc"
}  // namespace

IdnaEntry idna_entry(char32_t cp) {
  if (cp > 0x10FFFF) return {IdnaStatus::kDisallowed, {}};
  // The ranges cover every code point in order: the last range starting at or before `cp`.
  const auto* it = std::upper_bound(std::begin(kIdnaRanges), std::end(kIdnaRanges), cp,
                                    [](char32_t c, const IdnaRange& r) { return c < r.first; });
  const IdnaRange& range = *std::prev(it);
  return {range.status, std::span<const char32_t>(kIdnaMappings).subspan(range.offset, range.length)};
}

}  // namespace kv::url
