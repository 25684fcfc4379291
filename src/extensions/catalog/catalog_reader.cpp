/*
 * Maps catalog JSON onto Entry and Catalog through the field tables below, with custom codecs for
 * the two member types that have rules of their own: the map of texts and the nullable text. The
 * stream reader collects the bytes and hands them to the slice reader, so both follow the same
 * parsing rules. The codecs stand before the tables, and the tables before the functions, because
 * a template specialization must be declared before the first use that would instantiate it.
 */
#include "extensions/catalog/catalog_reader.h"

#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "base/json/record.h"

namespace kv::json {

// "summary": an object of texts by language code, kept sorted by code.
template <>
struct Codec<std::map<std::string, std::string>> {
  using Map = std::map<std::string, std::string>;
  static bool read(Cursor& c, Map& out) {
    if (c.peek() != Cursor::Next::kObject) return detail::type_mismatch(c, "an object");
    Cursor::Container object;
    if (!c.begin_object(object)) return false;
    out.clear();
    std::string key;
    while (c.next_member(object, key)) {
      std::string text;
      if (!Codec<std::string>::read(c, text)) return false;
      // Assignment through operator[] lets a later text replace an earlier one stored under the
      // same code.
      out[key] = std::move(text);
    }
    // The loop ends as soon as next_member returns false, so the cursor's own state decides
    // whether the read succeeded.
    return c.ok();
  }
  template <class V>
  static Result<void> decode(V&& v, Map& out) {
    const Object* object = v.as_object();
    if (!object) return invalid_type(v, "an object");
    out.clear();
    for (const Member& member : *object) {
      std::string text;
      Result<void> r = Codec<std::string>::decode(member.value, text);
      if (!r) return r;
      out[member.key] = std::move(text);
    }
    return {};
  }
  static void encode(PrettyWriter& w, const Map& map) {
    w.begin_object();
    for (const auto& [key, text] : map) {
      w.key(key);
      w.string(text);
    }
    w.end_object();
  }
};

// "icon": a text or null; an absent member leaves the outer optional empty.
template <>
struct Codec<std::optional<std::optional<std::string>>> {
  using Icon = std::optional<std::optional<std::string>>;
  static bool read(Cursor& c, Icon& out) {
    if (c.peek() == Cursor::Next::kNull) {
      if (!c.read_null()) return false;
      // emplace builds the outer optional around an empty inner one, which marks an explicit null.
      // Assigning std::nullopt would empty the outer one instead, and null would look like an
      // absent member.
      out.emplace(std::nullopt);
      return true;
    }
    std::string text;
    if (!Codec<std::string>::read(c, text)) return false;
    out.emplace(std::move(text));
    return true;
  }
  template <class V>
  static Result<void> decode(V&& v, Icon& out) {
    if (v.is_null()) {
      out.emplace(std::nullopt);
      return {};
    }
    std::string text;
    Result<void> r = Codec<std::string>::decode(v, text);
    if (!r) return r;
    out.emplace(std::move(text));
    return {};
  }
  static void encode(PrettyWriter& w, const Icon& icon) {
    // An empty outer optional and an empty inner one both come out as null, so the distinction
    // made when reading is not kept here.
    if (icon && *icon) {
      w.string(**icon);
    } else {
      w.null();
    }
  }
};

template <>
struct RecordFields<Entry> {
  // This order is both the positional form of an entry and the numbering of
  // match_store_entry_field: "slug" is 0, "summary" 2, "icon" 10, and an unknown key gives 11.
  // Moving or inserting a field changes both.
  static constexpr auto fields = std::tuple{
      required_field("slug", &Entry::slug),         required_field("name", &Entry::name),
      optional_field("summary", &Entry::summary),   optional_field("homepage", &Entry::homepage),
      optional_field("license", &Entry::license),   required_field("version", &Entry::version),
      required_field("url", &Entry::url),           required_field("sha256", &Entry::sha256),
      required_field("signature", &Entry::signature), optional_field("size", &Entry::size),
      optional_field("icon", &Entry::icon)};
};

template <>
struct RecordFields<Catalog> {
  static constexpr auto fields = std::tuple{required_field("extensions", &Catalog::extensions)};
};

}  // namespace kv::json

namespace kv {

Result<std::vector<Entry>> read_store_entries_from_slice(std::string_view text) {
  Result<Catalog> catalog = json::read_document<Catalog>(text);
  if (!catalog) return make_error(catalog.error());
  return std::move(catalog->extensions);
}

Result<std::vector<Entry>> read_store_entries_from_stream(std::istream& in) {
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return make_error("the catalog could not be read");
  return read_store_entries_from_slice(text);
}

std::size_t match_store_entry_field(std::string_view key) { return json::match_field<Entry>(key); }

}  // namespace kv
