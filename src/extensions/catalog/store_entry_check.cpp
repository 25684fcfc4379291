/*
 * Tests the shape of an entry first, then rebuilds the signed text from the entry's own fields and
 * has it verified against the entry's signature under the given key.
 */
#include "extensions/catalog/store_entry_check.h"

#include <algorithm>

#include "extensions/catalog/catalog_key.h"
#include "extensions/slug.h"
#include "update/signed_text_check.h"

namespace kv {

namespace {

// Accepts 1 to 40 digits and dots, such as "1.2.0"; this keeps ":", the separator of the signed
// text, out of the version.
bool is_version_text(std::string_view version) {
  return !version.empty() && version.size() <= 40 &&
         std::all_of(version.begin(), version.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

std::string store_entry_signed_text(const Entry& entry) {
  std::string digest = entry.sha256;
  // Only ASCII capitals change, so "AB12" and "ab12" lead to the same signed text.
  for (char& c : digest) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return "korvel-extension:" + entry.slug + ":" + entry.version + ":" + digest;
}

Result<void> verify_store_entry_with_key(const Entry& entry, std::string_view key_base64) {
  if (!is_valid_slug(entry.slug) || !is_version_text(entry.version) || entry.sha256.size() != 64) {
    return make_error("invalid entry");
  }
  return verify_signed_text(key_base64, entry.signature, store_entry_signed_text(entry));
}

Result<void> verify_store_entry(const Entry& entry) {
  return verify_store_entry_with_key(entry, built_in_catalog_key());
}

}  // namespace kv
