/*
 * Splits the name in one pass, resolving ".." against the parts collected so far, so that the
 * caller can open the parts one by one without interpreting them again.
 */
#include "extensions/package/zip_entry_name.h"

namespace kv {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

Result<ZipEntryPath> safe_zip_entry_path(std::string_view name) {
  const Error unsafe = make_error("unsafe path");
  if (name.empty() || is_separator(name.front())) return unsafe;
  if (name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos) return unsafe;
  ZipEntryPath path;
  path.folder = is_separator(name.back());
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." is judged where it stands: "a/../b.js" gives "b.js", but "../a/b.js" is refused
      // although more parts follow.
      if (path.parts.empty()) return unsafe;
      path.parts.pop_back();
      continue;
    }
    path.parts.emplace_back(part);
  }
  if (!path.folder && path.parts.empty()) return unsafe;  // "a/.." names no file
  return path;
}

}  // namespace kv
