// The slug rule of the extension subsystem: 1 to 40 characters of "a"-"z", "0"-"9" and "-".
// Every extension identifier, folder name and list-file line is checked against it, so names
// starting with "." (the staging area, the list files, unfinished unpacks) are never taken for
// extensions. Pure; any thread.
#pragma once

#include <string_view>

namespace kv {

inline constexpr std::size_t kMaxSlugLength = 40;

bool is_valid_slug(std::string_view text);

}  // namespace kv
