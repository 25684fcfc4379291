// What the merge keeps of an imported address or title, applied where the value is read: a
// record held from the read to the merge costs no more than what the merge takes of it, and the
// merge's result is the one the whole values would give. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace kv::import {

// True when the merge can keep the address: it begins with "http://" or "https://" and has at
// most 4,000 bytes.
bool is_importable_address(std::string_view url);

// The first 300 characters: all the merge keeps of a visit's title.
std::string visit_title_to_keep(std::string_view title);

// The merge trims a bookmark's title and keeps its first 200 characters. The trimmed title when
// it is no longer; else its first 200 characters followed by its last one, which is no white
// space, so that the merge's own trim leaves those 200 as they are.
std::string bookmark_title_to_keep(std::string_view title);

}  // namespace kv::import
