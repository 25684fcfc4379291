// Declarative JSON records: a record type lists its fields once (name, member, required or
// optional) and the same list drives reading and writing.
//
//   template <> struct kv::json::RecordFields<Visit> {
//     static constexpr auto fields = std::tuple{
//         required_field("url", &Visit::url), required_field("title", &Visit::title), ...};
//   };
//
// Reading accepts the object form (members in any order, unknown members skipped, repeated or
// not; a field given twice fails with "duplicate field `name`", a required field that is absent
// with "missing field `name`") and the positional form (an array of the field values in
// declaration order; trailing optional fields may be left out, more elements than fields is an
// error). Optional fields that are absent keep the value of a default-constructed record.
// Writing emits the object form, fields in declaration order, through PrettyWriter.
//
// Records are read either from a tree (decode) or straight from the text through a Cursor
// (read), which is what read_document does; both follow the same rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json/cursor.h"
#include "base/json/pretty_writer.h"
#include "base/json/strict_reader.h"
#include "base/json/value.h"
#include "base/result.h"

namespace kv::json {

enum class Presence { kRequired, kOptional };

template <class R, class T>
struct Field {
  std::string_view name;
  T R::*member;
  Presence presence;
};

template <class R, class T>
constexpr Field<R, T> required_field(std::string_view name, T R::*member) {
  return {name, member, Presence::kRequired};
}

template <class R, class T>
constexpr Field<R, T> optional_field(std::string_view name, T R::*member) {
  return {name, member, Presence::kOptional};
}

// Specialised once per record type with `static constexpr auto fields = std::tuple{...};`.
template <class R>
struct RecordFields;

template <class R>
concept Record = requires { RecordFields<R>::fields; };

// Codec<T>: decode(const Value&, T&) -> Result<void> and encode(PrettyWriter&, const T&).
template <class T>
struct Codec;

Error invalid_type(const Value& found, const char* expected);

namespace detail {

// Reads the next value whole (so a syntax error in it wins) and reports it as of the wrong type.
bool type_mismatch(Cursor& cursor, const char* expected);

// Scalars are read as a small tree and decoded from it.
template <class T>
bool read_scalar(Cursor& cursor, T& out) {
  Value v;
  if (!cursor.read_value(v)) return false;
  Result<void> r = Codec<T>::decode(std::move(v), out);
  return r ? true : cursor.set_error(r.error());
}

}  // namespace detail

// Decoders take the tree as `const Value&` (copying texts out) or as `Value&&` (moving them, as
// read_document does with the tree it has just parsed).
template <class V, class T>
constexpr decltype(auto) take_from(T& part) {
  if constexpr (std::is_rvalue_reference_v<V&&> && !std::is_const_v<std::remove_reference_t<V>>) {
    return std::move(part);
  } else {
    return static_cast<const T&>(part);
  }
}

template <>
struct Codec<std::string> {
  static bool read(Cursor& c, std::string& out) {
    if (c.peek() != Cursor::Next::kString) return detail::type_mismatch(c, "a string");
    out.clear();
    return c.read_string(out);
  }
  template <class V>
  static Result<void> decode(V&& v, std::string& out) {
    auto* s = std::get_if<std::string>(&v.data);
    if (!s) return invalid_type(v, "a string");
    out = take_from<V>(*s);
    return {};
  }
  static void encode(PrettyWriter& w, const std::string& s) { w.string(s); }
};

template <>
struct Codec<bool> {
  static bool read(Cursor& c, bool& out) { return detail::read_scalar(c, out); }
  static Result<void> decode(const Value& v, bool& out) {
    const bool* b = v.as_bool();
    if (!b) return invalid_type(v, "a boolean");
    out = *b;
    return {};
  }
  static void encode(PrettyWriter& w, bool b) { w.boolean(b); }
};

template <>
struct Codec<uint64_t> {
  static bool read(Cursor& c, uint64_t& out) { return detail::read_scalar(c, out); }
  static Result<void> decode(const Value& v, uint64_t& out) {
    const uint64_t* u = v.as_unsigned();
    if (!u) return invalid_type(v, "a non-negative integer");
    out = *u;
    return {};
  }
  static void encode(PrettyWriter& w, uint64_t u) { w.unsigned_integer(u); }
};

template <>
struct Codec<uint32_t> {
  static bool read(Cursor& c, uint32_t& out) { return detail::read_scalar(c, out); }
  static Result<void> decode(const Value& v, uint32_t& out) {
    const uint64_t* u = v.as_unsigned();
    if (!u) return invalid_type(v, "a non-negative integer");
    if (*u > std::numeric_limits<uint32_t>::max()) {
      return make_error("invalid value: " + std::to_string(*u) + ", expected a 32-bit integer");
    }
    out = static_cast<uint32_t>(*u);
    return {};
  }
  static void encode(PrettyWriter& w, uint32_t u) { w.unsigned_integer(u); }
};

template <>
struct Codec<double> {
  static bool read(Cursor& c, double& out) { return detail::read_scalar(c, out); }
  static Result<void> decode(const Value& v, double& out) {
    if (!v.to_double(out)) return invalid_type(v, "a number");
    return {};
  }
  static void encode(PrettyWriter& w, double d) { w.number(d); }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool read(Cursor& c, std::vector<T>& out) {
    if (c.peek() != Cursor::Next::kArray) return detail::type_mismatch(c, "an array");
    Cursor::Container array;
    if (!c.begin_array(array)) return false;
    out.clear();
    while (c.next_element(array)) {
      T item{};
      if (!Codec<T>::read(c, item)) return false;
      out.push_back(std::move(item));
    }
    return c.ok();
  }
  template <class V>
  static Result<void> decode(V&& v, std::vector<T>& out) {
    auto* a = std::get_if<Array>(&v.data);
    if (!a) return invalid_type(v, "an array");
    out.clear();
    out.reserve(a->size());
    for (auto& element : *a) {
      T item{};
      Result<void> r = Codec<T>::decode(take_from<V>(element), item);
      if (!r) return r;
      out.push_back(std::move(item));
    }
    return {};
  }
  static void encode(PrettyWriter& w, const std::vector<T>& items) {
    w.begin_array();
    for (const T& item : items) Codec<T>::encode(w, item);
    w.end_array();
  }
};

namespace detail {

template <class Tuple, class F, std::size_t... I>
void for_each_indexed(const Tuple& t, F&& f, std::index_sequence<I...>) {
  (f(std::integral_constant<std::size_t, I>{}, std::get<I>(t)), ...);
}

template <class Tuple, class F>
void for_each_field(const Tuple& t, F&& f) {
  for_each_indexed(t, f, std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

// Decodes `v` into field number `index` of `out`.
template <class R, class V>
Result<void> decode_field_at(std::size_t index, V&& v, R& out) {
  Result<void> result;
  for_each_field(RecordFields<R>::fields, [&](auto i, const auto& field) {
    if (i == index) {
      using T = std::remove_cvref_t<decltype(out.*(field.member))>;
      result = Codec<T>::decode(std::forward<V>(v), out.*(field.member));
    }
  });
  return result;
}

// Reads the next value of `c` into field number `index` of `out`.
template <class R>
bool read_field_at(std::size_t index, Cursor& c, R& out) {
  bool result = false;
  for_each_field(RecordFields<R>::fields, [&](auto i, const auto& field) {
    if (i == index) {
      using T = std::remove_cvref_t<decltype(out.*(field.member))>;
      result = Codec<T>::read(c, out.*(field.member));
    }
  });
  return result;
}

template <class R>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(RecordFields<R>::fields)>>;
}

template <class R>
std::array<std::string_view, field_count<R>()> field_names() {
  std::array<std::string_view, field_count<R>()> names{};
  for_each_field(RecordFields<R>::fields, [&](auto i, const auto& field) { names[i] = field.name; });
  return names;
}

template <class R>
std::array<bool, field_count<R>()> field_required() {
  std::array<bool, field_count<R>()> required{};
  for_each_field(RecordFields<R>::fields,
                 [&](auto i, const auto& field) { required[i] = field.presence == Presence::kRequired; });
  return required;
}

Error invalid_length(std::size_t found, std::size_t expected_min, std::size_t expected_max);

}  // namespace detail

// The number of the field named exactly `key` (case-sensitive), or the field count when none is.
template <Record R>
std::size_t match_field(std::string_view key) {
  static const auto names = detail::field_names<R>();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return i;
  }
  return names.size();
}

template <Record R, class V>
Result<void> decode_record(V&& v, R& out) {
  constexpr std::size_t n = detail::field_count<R>();
  static const auto names = detail::field_names<R>();
  static const auto required = detail::field_required<R>();
  if (auto* object = std::get_if<Object>(&v.data)) {
    std::array<bool, n> seen{};
    for (auto& member : *object) {
      std::size_t index = match_field<R>(member.key);
      if (index == n) continue;
      if (seen[index]) return make_error("duplicate field `" + member.key + "`");
      seen[index] = true;
      Result<void> r = detail::decode_field_at(index, take_from<V>(member.value), out);
      if (!r) return r;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (required[i] && !seen[i]) return make_error("missing field `" + std::string(names[i]) + "`");
    }
    return {};
  }
  if (auto* array = std::get_if<Array>(&v.data)) {
    std::size_t minimum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (required[i]) minimum = i + 1;
    }
    if (array->size() < minimum || array->size() > n) {
      return detail::invalid_length(array->size(), minimum, n);
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
      Result<void> r = detail::decode_field_at(i, take_from<V>((*array)[i]), out);
      if (!r) return r;
    }
    return {};
  }
  return invalid_type(v, "an object or an array");
}

template <Record R>
bool read_record(Cursor& c, R& out) {
  constexpr std::size_t n = detail::field_count<R>();
  static const auto names = detail::field_names<R>();
  static const auto required = detail::field_required<R>();
  const Cursor::Next next = c.peek();
  if (next == Cursor::Next::kObject) {
    Cursor::Container object;
    if (!c.begin_object(object)) return false;
    std::array<bool, n> seen{};
    std::string key;
    while (c.next_member(object, key)) {
      std::size_t index = match_field<R>(key);
      if (index == n) {
        Value skipped;
        if (!c.read_value(skipped)) return false;
        continue;
      }
      if (seen[index]) return c.set_error("duplicate field `" + key + "`");
      seen[index] = true;
      if (!detail::read_field_at(index, c, out)) return false;
    }
    if (!c.ok()) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (required[i] && !seen[i]) return c.set_error("missing field `" + std::string(names[i]) + "`");
    }
    return true;
  }
  if (next == Cursor::Next::kArray) {
    std::size_t minimum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (required[i]) minimum = i + 1;
    }
    Cursor::Container array;
    if (!c.begin_array(array)) return false;
    std::size_t count = 0;
    while (c.next_element(array)) {
      if (count < n) {
        if (!detail::read_field_at(count, c, out)) return false;
      } else {
        Value extra;  // counted for the error text
        if (!c.read_value(extra)) return false;
      }
      ++count;
    }
    if (!c.ok()) return false;
    if (count < minimum || count > n) return c.set_error(detail::invalid_length(count, minimum, n).text);
    return true;
  }
  return detail::type_mismatch(c, "an object or an array");
}

template <Record R>
void encode_record(PrettyWriter& w, const R& record) {
  w.begin_object();
  detail::for_each_field(RecordFields<R>::fields, [&](auto, const auto& field) {
    using T = std::remove_cvref_t<decltype(record.*(field.member))>;
    w.key(field.name);
    Codec<T>::encode(w, record.*(field.member));
  });
  w.end_object();
}

template <Record R>
struct Codec<R> {
  template <class V>
  static Result<void> decode(V&& v, R& out) {
    return decode_record(std::forward<V>(v), out);
  }
  static bool read(Cursor& c, R& out) { return read_record(c, out); }
  static void encode(PrettyWriter& w, const R& record) { encode_record(w, record); }
};

// Decodes a whole value as T (starting from a default-constructed T).
template <class T, class V>
Result<T> decode_value(V&& v) {
  T out{};
  Result<void> r = Codec<T>::decode(std::forward<V>(v), out);
  if (!r) return make_error(r.error());
  return out;
}

// Strict parse of `text`, then decode as T; nesting deeper than `max_depth` fails.
template <class T>
Result<T> read_document(std::string_view text, std::size_t max_depth = kMaxDepth) {
  Cursor cursor(text, max_depth);
  T out{};
  if (!Codec<T>::read(cursor, out) || !cursor.finish()) return make_error(cursor.error());
  return out;
}

// The pretty text of `value`, or an error when a string in it is not valid UTF-8.
template <class T>
Result<std::string> write_document(const T& value) {
  PrettyWriter w;
  Codec<T>::encode(w, value);
  return w.take();
}

}  // namespace kv::json
