// Feeds arbitrary texts to the readers of the five profile files (the first byte picks the file:
// history, bookmarks, downloads, settings, session) and checks what must hold for every input:
// - the reader accepts exactly what a reference reader accepts and reads the same record. The
//   reference is written here from the file rules alone, over the strict reader's tree: object
//   form (members in any order, unknown ones skipped, a field twice or a required one missing
//   refused) or positional form (the fields in order, trailing optional ones may be left out);
//   texts are strings, times non-negative 64-bit integers, counts 32-bit, the zoom any number;
// - the readers from a tree (used for page messages) agree with the readers from a text;
// - what is read writes, reads back equal and writes identically; a settings record normalised
//   once stays as it is when normalised again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/strict_reader.h"
#include "common/fuzz_check.h"
#include "store/session.h"
#include "store/settings.h"
#include "store/store.h"

namespace {

using kv::json::Type;
using kv::json::Value;

using kv::fuzz::check;

// How a field's value is judged. The kinds stand for JSON shapes and ranges, so two fields of
// different meaning share one kind.
enum class Kind { kString, kU64, kU32, kBool, kDouble, kStrings };

// One field of a record. Its position in the spec matters as much as its name: the same index
// picks the element of the positional form, the slot in `out` and the entry in the list
// `fields_of` returns.
struct FieldSpec {
  std::string_view name;
  Kind kind;
  bool required;
};

// Gives the value as the record should hold it, or nothing when the kind refuses it. A JSON null
// fits no kind, so an optional field may be absent but not null.
std::optional<Value> reference_field(const Value& value, Kind kind) {
  switch (kind) {
    case Kind::kString: return value.as_string() ? std::optional(value) : std::nullopt;
    case Kind::kU64: return value.as_unsigned() ? std::optional(value) : std::nullopt;
    case Kind::kU32:
      // A count of 4294967295 passes and 4294967296 is refused, though both fit the 64-bit kind.
      return value.as_unsigned() && *value.as_unsigned() <= UINT32_MAX ? std::optional(value) : std::nullopt;
    case Kind::kBool: return value.as_bool() ? std::optional(value) : std::nullopt;
    case Kind::kDouble: {
      double d = 0;
      if (!value.to_double(d)) return std::nullopt;
      // Rebuilt as a double rather than returned as read: a zoom written as the integer 2 must
      // compare equal to the double that `fields_of` wraps.
      return Value{d};
    }
    case Kind::kStrings: {
      const auto* array = value.as_array();
      if (!array) return std::nullopt;
      for (const Value& element : *array) {
        if (!element.as_string()) return std::nullopt;
      }
      return value;
    }
  }
  return std::nullopt;
}

// The fields of one record in declaration order (absent optional ones stay as given in `out`).
bool reference_record(const Value& value, const std::vector<FieldSpec>& fields, std::vector<Value>& out) {
  // `out` must arrive with one entry per field, since entries are assigned by index and never
  // appended. After a false return it may be half overwritten, and the callers drop it.
  std::vector<bool> seen(fields.size(), false);
  if (const auto* object = value.as_object()) {
    for (const auto& member : *object) {
      std::size_t index = 0;
      while (index < fields.size() && fields[index].name != member.key) ++index;
      // An unknown member is skipped before its value is looked at, so it may hold anything and
      // may even be repeated.
      if (index == fields.size()) continue;
      // Tested before the value is read, so a second occurrence is refused even when it equals the
      // first.
      if (seen[index]) return false;
      seen[index] = true;
      auto field = reference_field(member.value, fields[index].kind);
      if (!field) return false;
      out[index] = std::move(*field);
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) return false;
    }
    return true;
  }
  if (const auto* array = value.as_array()) {
    // The shortest array allowed ends at the last required field, not at the number of required
    // ones. For `kVisit` that is 4; for `kSettings`, where nothing is required, it stays 0 and an
    // empty array leaves the defaults.
    std::size_t minimum = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required) minimum = i + 1;
    }
    // Extra elements are refused here, unlike extra members of an object. The upper bound also
    // keeps `fields[i]` and `out[i]` in range below.
    if (array->size() < minimum || array->size() > fields.size()) return false;
    for (std::size_t i = 0; i < array->size(); ++i) {
      auto field = reference_field((*array)[i], fields[i].kind);
      if (!field) return false;
      out[i] = std::move(*field);
    }
    return true;
  }
  return false;
}

Value text(const std::string& s) { return Value{s}; }
// Widens a 32-bit count to 64 bits, so it is held in the same form as a time.
Value number(uint64_t n) { return Value{n}; }
Value strings(const std::vector<std::string>& list) {
  kv::json::Array out;
  for (const std::string& s : list) out.push_back(Value{s});
  return Value{std::move(out)};
}

// Order is part of the format: it must match both the positional form and the matching `fields_of`
// overload, or correct reads would compare as different.
const std::vector<FieldSpec> kVisit = {
    {"url", Kind::kString, true}, {"title", Kind::kString, true}, {"last", Kind::kU64, true}, {"count", Kind::kU32, true}};
const std::vector<FieldSpec> kBookmark = {
    {"url", Kind::kString, true}, {"title", Kind::kString, true}, {"added", Kind::kU64, true}};
const std::vector<FieldSpec> kSavedDownload = {
    {"url", Kind::kString, true}, {"path", Kind::kString, true}, {"finished", Kind::kU64, true}};
const std::vector<FieldSpec> kSession = {{"tabs", Kind::kStrings, true}, {"active", Kind::kU64, true}};
// Every field is optional, so whatever the text leaves out keeps the value of the defaults passed
// to `reference_one`. A new setting needs an entry here and one at the same index in `fields_of`.
const std::vector<FieldSpec> kSettings = {
    {"onboarded", Kind::kBool, false},    {"theme", Kind::kString, false},        {"accent", Kind::kString, false},
    {"ui_lang", Kind::kString, false},    {"content_lang", Kind::kString, false}, {"region", Kind::kString, false},
    {"safe_search", Kind::kString, false}, {"homepage", Kind::kString, false},    {"bookmarks_bar", Kind::kBool, false},
    {"restore_session", Kind::kBool, false}, {"clear_on_exit", Kind::kBool, false}, {"https_upgrade", Kind::kBool, false},
    {"suggestions", Kind::kBool, false},  {"favicons", Kind::kBool, false},     {"default_zoom", Kind::kDouble, false},
    {"auto_update", Kind::kBool, false}};

std::vector<Value> fields_of(const kv::Visit& v) { return {text(v.url), text(v.title), number(v.last), number(v.count)}; }
std::vector<Value> fields_of(const kv::Bookmark& b) { return {text(b.url), text(b.title), number(b.added)}; }
std::vector<Value> fields_of(const kv::SavedDownload& d) { return {text(d.url), text(d.path), number(d.finished)}; }
std::vector<Value> fields_of(const kv::Session& s) { return {strings(s.tabs), number(s.active)}; }
std::vector<Value> fields_of(const kv::Settings& s) {
  return {Value{s.onboarded},     text(s.theme),         text(s.accent),        text(s.ui_lang),
          text(s.content_lang),   text(s.region),        text(s.safe_search),   text(s.homepage),
          Value{s.bookmarks_bar}, Value{s.restore_session}, Value{s.clear_on_exit}, Value{s.https_upgrade},
          Value{s.suggestions},   Value{s.favicons},     Value{s.default_zoom}, Value{s.auto_update}};
}

// The reference reading of a whole file: the records' fields, or nothing when refused.
template <class R>
std::optional<std::vector<std::vector<Value>>> reference_list(std::string_view input, const std::vector<FieldSpec>& spec) {
  kv::Result<Value> tree = kv::json::parse_strict(input);
  if (!tree || !tree->as_array()) return std::nullopt;
  std::vector<std::vector<Value>> out;
  for (const Value& element : *tree->as_array()) {
    // A default record only supplies the right number of slots: the list specs require every
    // field, so no default survives a successful read.
    std::vector<Value> fields = fields_of(R{});
    // One bad record refuses the whole file, while an empty array is a valid empty list.
    if (!reference_record(element, spec, fields)) return std::nullopt;
    out.push_back(std::move(fields));
  }
  return out;
}

// Reads a file that is itself one record, with `defaults` filling the absent optional fields.
// Given `[]`, the settings spec accepts and yields the defaults; the session spec refuses, needing
// two elements.
template <class R>
std::optional<std::vector<Value>> reference_one(std::string_view input, const std::vector<FieldSpec>& spec, const R& defaults) {
  kv::Result<Value> tree = kv::json::parse_strict(input);
  if (!tree) return std::nullopt;
  std::vector<Value> fields = fields_of(defaults);
  if (!reference_record(*tree, spec, fields)) return std::nullopt;
  return fields;
}

template <class R>
void check_list(std::string_view input, const std::vector<FieldSpec>& spec,
                kv::Result<std::vector<R>> (*read)(std::string_view),
                kv::Result<std::string> (*write)(const std::vector<R>&)) {
  kv::Result<std::vector<R>> list = read(input);
  auto reference = reference_list<R>(input, spec);
  // Agreement here is what allows `reference` to be dereferenced once `list` is known to be good.
  check(list.ok() == reference.has_value());
  if (!list) return;
  // Must come before the loop, which indexes the reference by the list's size.
  check(list->size() == reference->size());
  for (std::size_t i = 0; i < list->size(); ++i) check(fields_of((*list)[i]) == (*reference)[i]);
  kv::Result<std::string> written = write(*list);
  check(written.ok());
  kv::Result<std::vector<R>> again = read(*written);
  check(again.ok() && *again == *list);
  kv::Result<std::string> rewritten = write(*again);
  check(rewritten.ok() && *rewritten == *written);
}

void check_session(std::string_view input) {
  kv::Result<kv::Session> session = kv::read_session_json(input);
  auto reference = reference_one(input, kSession, kv::Session{});
  check(session.ok() == reference.has_value());
  if (!session) return;
  check(fields_of(*session) == *reference);
  kv::Result<std::string> written = kv::session_json(*session);
  check(written.ok());
  kv::Result<kv::Session> again = kv::read_session_json(*written);
  check(again.ok() && *again == *session);
  check(kv::session_json(*again).value() == *written);
}

void check_settings(std::string_view input) {
  kv::Result<kv::Settings> settings = kv::read_settings_json(input);
  auto reference = reference_one(input, kSettings, kv::settings_default());
  check(settings.ok() == reference.has_value());
  kv::Result<Value> tree = kv::json::parse_strict(input);
  if (tree) {
    // The tree reader runs even on trees the settings rules refuse, so both refusals and values
    // are compared.
    kv::Result<kv::Settings> from_tree = kv::read_settings_value(*tree);
    check(from_tree.ok() == settings.ok());
    if (from_tree) check(*from_tree == *settings);
  }
  if (!settings) return;
  // Compared before normalising, because the reference knows only the reading rules.
  check(fields_of(*settings) == *reference);
  kv::Settings normalised = *settings;
  kv::normalize_settings(normalised);
  kv::Settings twice = normalised;
  kv::normalize_settings(twice);
  check(twice == normalised);
  // The normalised record is the one written, so reading it back must give it unchanged without
  // another normalising.
  const std::string written = kv::settings_json(normalised);
  kv::Result<kv::Settings> again = kv::read_settings_json(written);
  check(again.ok() && *again == normalised);
  check(kv::settings_json(*again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Guards both `data[0]` and `size - 1`, which would wrap around at zero.
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A first byte of 48 (the character 0) gives 3, settings; 49 gives 4, which falls to the session
  // default.
  switch (data[0] % 5) {
    case 0: check_list<kv::Visit>(input, kVisit, kv::read_history_json, kv::history_json); break;
    case 1: check_list<kv::Bookmark>(input, kBookmark, kv::read_bookmarks_json, kv::bookmarks_json); break;
    case 2:
      check_list<kv::SavedDownload>(input, kSavedDownload, kv::read_saved_downloads_json, kv::saved_downloads_json);
      break;
    case 3: check_settings(input); break;
    default: check_session(input); break;
  }
  return 0;
}
