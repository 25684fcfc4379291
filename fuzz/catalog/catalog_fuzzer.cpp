// Feeds arbitrary bytes to the extension catalog reader (from a text and from a stream) and
// checks what must hold for every input:
// - it accepts exactly what the reference reader (common/record_reference.h) accepts over the
//   strict reader's tree, reads the same entries (a summary's repeated language keeps its last
//   text; an icon absent, null or a text stays so), and refuses a well-formed text with the
//   reference's error;
// - what is read writes (object and positional form) and reads back equal.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/pretty_writer.h"
#include "base/json/strict_reader.h"
#include "common/fuzz_check.h"
#include "common/record_reference.h"
#include "extensions/catalog.h"
#include "extensions/catalog/catalog_reader.h"

namespace {

using kv::Entry;
using kv::fuzz::check;
using kv::fuzz::FieldKind;

// The place of a field in this table is its number everywhere below: 2, 9 and 10 are tested by
// value for the summary, the size and the icon, and kTextFieldIndex holds the rest. It is also the
// order of values in the positional form, so moving a row means changing all of these together.
constexpr std::array<kv::fuzz::ReferenceField, 11> kEntryFields = {{{"slug", FieldKind::kString, true},
                                                                    {"name", FieldKind::kString, true},
                                                                    {"summary", FieldKind::kTextMap, false},
                                                                    {"homepage", FieldKind::kString, false},
                                                                    {"license", FieldKind::kString, false},
                                                                    {"version", FieldKind::kString, true},
                                                                    {"url", FieldKind::kString, true},
                                                                    {"sha256", FieldKind::kString, true},
                                                                    {"signature", FieldKind::kString, true},
                                                                    {"size", FieldKind::kUnsigned, false},
                                                                    {"icon", FieldKind::kIcon, false}}};
constexpr std::array<kv::fuzz::ReferenceField, 1> kCatalogFields = {{{"extensions", FieldKind::kList, true}}};

// The entry's texts in declaration order (summary, size and icon aside).
std::array<std::string*, 8> texts_of(Entry& e) {
  // The pointers lead into `e`, so one loop can fill an entry or read it, and they must not
  // outlive it. The order has to match kTextFieldIndex.
  return {&e.slug, &e.name, &e.homepage, &e.license, &e.version, &e.url, &e.sha256, &e.signature};
}
// From a place in texts_of to the field number in kEntryFields, with 2, 9 and 10 left out:
// homepage is text 2 but field 3.
constexpr std::array<std::size_t, 8> kTextFieldIndex = {0, 1, 3, 4, 5, 6, 7, 8};

// Comparing the nested optional icon keeps its three states apart: absent, null and a text.
bool same(const Entry& a, const Entry& b) {
  return a.slug == b.slug && a.name == b.name && a.summary == b.summary && a.homepage == b.homepage &&
         a.license == b.license && a.version == b.version && a.url == b.url && a.sha256 == b.sha256 &&
         a.signature == b.signature && a.size == b.size && a.icon == b.icon;
}

bool same(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

// No entry field is a list, so the record walk of an entry gets this callback that does nothing.
kv::Result<void> no_list(const kv::json::Value&) { return {}; }

// Takes only values reference_record has accepted for kEntryFields: their kinds are not tested
// again before they are dereferenced. A null pointer leaves the member at its default.
Entry entry_from(const kv::fuzz::FieldValues& fields) {
  Entry entry;
  const auto texts = texts_of(entry);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (const kv::json::Value* v = fields[kTextFieldIndex[i]]) *texts[i] = *v->as_string();
  }
  if (const kv::json::Value* summary = fields[2]) {
    // Assigning through the index lets a later member replace an earlier one: "en" as "A" and then
    // "en" as "B" leaves "B", where emplace would keep "A".
    for (const kv::json::Member& member : *summary->as_object()) entry.summary[member.key] = *member.value.as_string();
  }
  if (const kv::json::Value* size = fields[9]) entry.size = *size->as_unsigned();
  if (const kv::json::Value* icon = fields[10]) {
    // emplace always fills the outer optional, so a null icon becomes a present one with nothing
    // inside. Assigning nullopt directly would make it look absent.
    entry.icon.emplace(icon->is_null() ? std::nullopt : std::optional<std::string>(*icon->as_string()));
  }
  return entry;
}

// The element callback gathers the entries while the catalog record is walked. An error in any of
// them is returned in place of the list, so a partly filled one never gets out.
kv::Result<std::vector<Entry>> reference(std::string_view text) {
  kv::Result<kv::json::Value> tree = kv::json::parse_strict(text);
  if (!tree) return kv::make_error(tree.error());
  std::vector<Entry> entries;
  auto element = [&](const kv::json::Value& item) -> kv::Result<void> {
    kv::Result<kv::fuzz::FieldValues> fields = kv::fuzz::reference_record(item, kEntryFields, no_list);
    if (!fields) return kv::make_error(fields.error());
    entries.push_back(entry_from(*fields));
    return {};
  };
  kv::Result<kv::fuzz::FieldValues> catalog = kv::fuzz::reference_record(*tree, kCatalogFields, element);
  if (!catalog) return kv::make_error(catalog.error());
  return entries;
}

// The outer object and its "extensions" key are the same in both forms; only the entries change,
// from keyed objects to arrays in kEntryFields order.
std::string written(const std::vector<Entry>& entries, bool positional) {
  kv::json::PrettyWriter w;
  w.begin_object();
  w.key("extensions");
  w.begin_array();
  // A copy, because texts_of needs an entry it may change.
  for (Entry entry : entries) {
    const auto texts = texts_of(entry);
    // Looks a field number up backwards: field 4 is found at place 3, the license. Fields 2, 9 and
    // 10 have branches of their own and do not get here.
    auto text_at = [&](std::size_t field) {
      for (std::size_t i = 0; i < kTextFieldIndex.size(); ++i) {
        if (kTextFieldIndex[i] == field) return *texts[i];
      }
      return std::string();
    };
    positional ? w.begin_array() : w.begin_object();
    for (std::size_t field = 0; field < kEntryFields.size(); ++field) {
      // In the positional form an absent icon gives 10 values, while a null one gives 11 with null
      // at the end.
      if (field == 10 && !entry.icon) break;  // an absent icon is left out, last as it is
      if (!positional) w.key(kEntryFields[field].name);
      if (field == 2) {
        w.begin_object();
        for (const auto& [language, summary] : entry.summary) {
          w.key(language);
          w.string(summary);
        }
        w.end_object();
      } else if (field == 9) {
        w.unsigned_integer(entry.size);
      } else if (field == 10) {
        *entry.icon ? w.string(**entry.icon) : w.null();
      } else {
        w.string(text_at(field));
      }
    }
    positional ? w.end_array() : w.end_object();
  }
  w.end_array();
  w.end_object();
  kv::Result<std::string> text = w.take();
  check(text.ok());  // texts read are valid UTF-8
  return *text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = kv::fuzz::as_text(data, size);
  const kv::Result<std::vector<Entry>> entries = kv::read_store_entries_from_slice(text);
  std::istringstream stream{std::string(text)};
  const kv::Result<std::vector<Entry>> streamed = kv::read_store_entries_from_stream(stream);
  // Equal outcomes come first, since the next line dereferences both results once one is known to
  // hold a list.
  check(streamed.ok() == entries.ok());
  if (entries) check(same(*streamed, *entries));

  const kv::Result<std::vector<Entry>> expected = reference(text);
  check(entries.ok() == expected.ok());
  if (!entries) {
    check(!entries.error().empty() && streamed.error() == entries.error());
    // For a malformed text the reference only passes on the strict reader's error, so there just
    // the refusal is compared, not the wording.
    if (kv::json::parse_strict(text).ok()) check(entries.error() == expected.error());
    return 0;
  }
  check(same(*entries, *expected));
  // Fields the input left out are now written with their default values, so this also checks that
  // a default given outright reads the same as a missing field.
  for (bool positional : {false, true}) {
    const kv::Result<std::vector<Entry>> again = kv::read_store_entries_from_slice(written(*entries, positional));
    check(again.ok() && same(*again, *entries));
  }
  return 0;
}
