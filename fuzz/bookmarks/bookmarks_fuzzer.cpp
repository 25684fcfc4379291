// Feeds arbitrary Bookmarks texts to the import's reader and checks what must hold for every
// input:
// - at most 5,000 bookmarks, each an http or https address, address and title valid UTF-8;
//   a text the strict reader takes always gives a list;
// - a text the strict reader takes, nested less deep than the reader's folder limit, gives
//   exactly the reference walk written here: the roots "bookmark_bar", "other" and "synced" in
//   that order, each node's "url" nodes in document order ("type" "url", an http(s) "url" the
//   merge can keep, the "name" or "" as the merge keeps it, the "date_added" micro-seconds
//   since 1601 as Unix seconds or 0), folders through their "children";
// - what is read, written as a Bookmarks file, reads back equal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/pretty_writer.h"
#include "base/json/strict_reader.h"
#include "base/text/utf8.h"
#include "common/fuzz_check.h"
#include "common/record_reference.h"
#include "import/chrome_bookmarks.h"
#include "import/import_time.h"
#include "import/kept_values.h"

namespace {

using kv::Bookmark;
using kv::fuzz::check;
using kv::json::Value;

bool web(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

void walk(const Value& node, std::vector<Bookmark>& out) {
  if (out.size() >= kv::import::kMaxImportedBookmarks || !node.as_object()) return;
  const Value* type = node.find("type");
  if (type && type->as_string() && *type->as_string() == "url") {
    const Value* url = node.find("url");
    if (!url || !url->as_string() || !kv::import::is_importable_address(*url->as_string())) return;
    uint64_t added = 0;
    const Value* date = node.find("date_added");
    if (date && date->as_string()) {
      if (auto micros = kv::import::parse_decimal_int64(*date->as_string())) added = kv::import::chromium_time(*micros);
    }
    const Value* name = node.find("name");
    out.push_back(Bookmark{*url->as_string(),
                           kv::import::bookmark_title_to_keep(name && name->as_string() ? *name->as_string() : ""),
                           added});
    return;
  }
  const Value* children = node.find("children");
  if (!children || !children->as_array()) return;
  for (const Value& child : *children->as_array()) walk(child, out);
}

bool same(const std::vector<Bookmark>& a, const std::vector<Bookmark>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].url != b[i].url || a[i].title != b[i].title || a[i].added != b[i].added) return false;
  }
  return true;
}

std::string bookmarks_file(const std::vector<Bookmark>& list) {
  kv::json::PrettyWriter w;
  w.begin_object();
  w.key("roots");
  w.begin_object();
  w.key("bookmark_bar");
  w.begin_object();
  w.key("type");
  w.string("folder");
  w.key("children");
  w.begin_array();
  for (const Bookmark& b : list) {
    w.begin_object();
    w.key("type");
    w.string("url");
    w.key("name");
    w.string(b.title);
    w.key("url");
    w.string(b.url);
    if (b.added > 0) {
      w.key("date_added");
      w.string(std::to_string((static_cast<int64_t>(b.added) + 11644473600) * 1000000));
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
  w.end_object();
  w.end_object();
  kv::Result<std::string> text = w.take();
  check(text.ok());
  return *text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = kv::fuzz::as_text(data, size);
  const std::optional<std::vector<Bookmark>> read = kv::import::read_chrome_bookmarks(text);
  if (read) {
    check(read->size() <= kv::import::kMaxImportedBookmarks);
    for (const Bookmark& b : *read) {
      check(web(b.url) && kv::text::is_valid_utf8(b.url) && kv::text::is_valid_utf8(b.title));
    }
  }

  const kv::Result<Value> tree = kv::json::parse_strict(text);
  check(!tree || read);  // valid JSON is never refused
  // Nodes sit two levels below the document's own nesting (roots, then the root node).
  if (tree && kv::fuzz::nesting(*tree) <= kv::import::kMaxBookmarkDepth) {
    std::vector<Bookmark> expected;
    const Value* roots = tree->find("roots");
    for (const char* name : {"bookmark_bar", "other", "synced"}) {
      const Value* root = roots ? roots->find(name) : nullptr;
      if (root) walk(*root, expected);
    }
    check(read && same(*read, expected));
  }

  if (read) {
    const auto again = kv::import::read_chrome_bookmarks(bookmarks_file(*read));
    check(again && same(*again, *read));
  }
  return 0;
}
