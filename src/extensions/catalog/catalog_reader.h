// The strict reader of the extension catalog: an object whose member "extensions" holds the list
// of entries, or the positional form, an array whose only element is that list. Each entry is an
// object (unknown members skipped, a repeated member or a missing required one fails) or an
// array of the members in declaration order. One malformed entry fails the whole document; only
// white space may follow it. Pure; any thread.
#pragma once

#include <cstddef>
#include <istream>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "extensions/catalog.h"

namespace kv {

Result<std::vector<Entry>> read_store_entries_from_slice(std::string_view text);
Result<std::vector<Entry>> read_store_entries_from_stream(std::istream& in);

// The position of the member named `key` in Entry's declaration order; 11 for none.
std::size_t match_store_entry_field(std::string_view key);

}  // namespace kv
