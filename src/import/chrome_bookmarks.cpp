/*
 * Parses a bookmarks document strictly, then walks three root folders depth first into one flat
 * list. Folder names and nesting are lost, but the order within each root is kept. The same list
 * is passed through all three walks, so its size limit covers them together.
 */
#include "import/chrome_bookmarks.h"

#include <charconv>

#include "base/json/strict_reader.h"
#include "import/import_time.h"

namespace kv::import {
namespace {

bool is_web_address(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

// Accepts one optional sign and then digits only: "+12" gives 12, while "", "-" and "1 " give
// none.
std::optional<int64_t> parse_decimal_int64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parsed as unsigned magnitude so that the most negative value fits too.
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) {
    // Negatives may reach a magnitude of 2^63: 0 - 2^63 wraps to 2^63 unsigned, which the cast
    // turns into the smallest int64_t.
    if (magnitude > uint64_t{1} << 63) return std::nullopt;
    return static_cast<int64_t>(0 - magnitude);
  }
  if (magnitude > uint64_t{INT64_MAX}) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

void walk_chrome_bookmark_node(const json::Value& node, std::vector<Bookmark>& list, std::size_t depth) {
  // Bounds the recursion as well as the result; roots start at depth 0, and once the list is full
  // the remaining nodes return at once.
  if (depth >= kMaxBookmarkDepth || list.size() >= kMaxImportedBookmarks) return;
  if (!node.as_object()) return;
  const json::Value* type = node.find("type");
  if (type && type->as_string() && *type->as_string() == "url") {
    const json::Value* url = node.find("url");
    if (!url || !url->as_string() || !is_web_address(*url->as_string())) return;
    // Stays 0 when the date is missing, is not a string or does not parse.
    uint64_t added = 0;
    if (const json::Value* date = node.find("date_added"); date && date->as_string()) {
      if (std::optional<int64_t> micros = parse_decimal_int64(*date->as_string())) {
        added = chromium_time(*micros);
      }
    }
    const json::Value* name = node.find("name");
    std::string title = name && name->as_string() ? *name->as_string() : std::string();
    list.push_back(Bookmark{*url->as_string(), std::move(title), added});
    return;
  }
  const json::Value* children = node.find("children");
  if (!children || !children->as_array()) return;
  for (const json::Value& child : *children->as_array()) {
    walk_chrome_bookmark_node(child, list, depth + 1);
  }
}

std::optional<std::vector<Bookmark>> read_chrome_bookmarks(std::string_view text) {
  Result<json::Value> document = json::parse_strict(text);
  if (!document) return std::nullopt;
  std::vector<Bookmark> list;
  const json::Value* roots = document->find("roots");
  // A valid document without roots gives an empty list; no value at all means the text could not
  // be parsed.
  if (!roots) return list;
  for (const char* name : {"bookmark_bar", "other", "synced"}) {
    if (const json::Value* root = roots->find(name)) walk_chrome_bookmark_node(*root, list, 0);
  }
  return list;
}

}  // namespace kv::import
