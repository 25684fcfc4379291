/*
 * Cuts an imported address or title down to the part the merge uses, through functions that share
 * no state.
 */
#include "import/kept_values.h"

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"
#include "import/import_merge.h"
#include "store/store.h"

namespace kv::import {

bool is_importable_address(std::string_view url) {
  return (url.starts_with("http://") || url.starts_with("https://")) && url.size() <= kMaxImportedUrlBytes;
}

std::string visit_title_to_keep(std::string_view title) {
  return std::string(text::first_chars(title, kVisitTitleMaxChars));
}

std::string bookmark_title_to_keep(std::string_view title) {
  std::string_view trimmed = text::trim_white_space(title);
  std::string_view first = text::first_chars(trimmed, kBookmarkTitleMaxChars);
  if (first.size() == trimmed.size()) return std::string(trimmed);
  // Steps back over UTF-8 continuation bytes to the last character's first byte: a title ending in
  // C3 A9 keeps both. The title is not empty here, since something was cut.
  std::size_t last = trimmed.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(trimmed[last]) & 0xC0) == 0x80) --last;
  return std::string(first).append(trimmed.substr(last));
}

}  // namespace kv::import
