// A reference reader of the record documents (release description, extension catalog), written
// from the documents' rules alone over the strict reader's tree, for the targets to compare the
// real readers with: the object form (members in any order, unknown ones skipped, a field twice
// is "duplicate field `x`", a required one absent "missing field `x`") or the positional form
// (the fields in order, trailing optional ones may be left out); the first problem in document
// order is the error, with the record readers' texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/json/value.h"
#include "base/result.h"

namespace kv::fuzz {

enum class FieldKind {
  kString,    // a string
  kUnsigned,  // a non-negative integer
  kTextMap,   // an object whose members are strings
  kIcon,      // a string or null
  kList,      // an array, its elements read by the caller
};

struct ReferenceField {
  std::string_view name;
  FieldKind kind;
  bool required;
};

// One value per field, null where the field was absent.
using FieldValues = std::vector<const json::Value*>;

inline Result<void> check_field_kind(const json::Value& value, FieldKind kind) {
  switch (kind) {
    case FieldKind::kString:
      if (!value.as_string()) return json::invalid_type(value, "a string");
      return {};
    case FieldKind::kUnsigned:
      if (!value.as_unsigned()) return json::invalid_type(value, "a non-negative integer");
      return {};
    case FieldKind::kTextMap:
      if (!value.as_object()) return json::invalid_type(value, "an object");
      for (const json::Member& member : *value.as_object()) {
        if (!member.value.as_string()) return json::invalid_type(member.value, "a string");
      }
      return {};
    case FieldKind::kIcon:
      if (!value.is_null() && !value.as_string()) return json::invalid_type(value, "a string");
      return {};
    case FieldKind::kList:
      if (!value.as_array()) return json::invalid_type(value, "an array");
      return {};
  }
  return {};
}

// The fields of one record; `element` checks each element of a kList field in order.
template <class Element>
Result<FieldValues> reference_record(const json::Value& value, std::span<const ReferenceField> fields,
                                     Element&& element) {
  FieldValues found(fields.size(), nullptr);
  auto take = [&](std::size_t index, const json::Value& field_value) -> Result<void> {
    if (Result<void> kind = check_field_kind(field_value, fields[index].kind); !kind) return kind;
    if (fields[index].kind == FieldKind::kList) {
      for (const json::Value& item : *field_value.as_array()) {
        if (Result<void> r = element(item); !r) return r;
      }
    }
    found[index] = &field_value;
    return {};
  };
  if (const json::Object* object = value.as_object()) {
    for (const json::Member& member : *object) {
      std::size_t index = 0;
      while (index < fields.size() && fields[index].name != member.key) ++index;
      if (index == fields.size()) continue;
      if (found[index]) return make_error("duplicate field `" + member.key + "`");
      if (Result<void> r = take(index, member.value); !r) return make_error(r.error());
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !found[i]) return make_error("missing field `" + std::string(fields[i].name) + "`");
    }
    return found;
  }
  if (const json::Array* array = value.as_array()) {
    std::size_t minimum = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required) minimum = i + 1;
    }
    // The elements are read before the count is judged, as the text is read in order.
    for (std::size_t i = 0; i < array->size() && i < fields.size(); ++i) {
      if (Result<void> r = take(i, (*array)[i]); !r) return make_error(r.error());
    }
    if (array->size() < minimum || array->size() > fields.size()) {
      return make_error(json::detail::invalid_length(array->size(), minimum, fields.size()).text);
    }
    return found;
  }
  return make_error(json::invalid_type(value, "an object or an array").text);
}

// Nesting of arrays and objects: 0 for a scalar.
inline std::size_t nesting(const json::Value& value) {
  std::size_t deepest = 0;
  if (const json::Array* array = value.as_array()) {
    for (const json::Value& item : *array) deepest = std::max(deepest, nesting(item));
    return deepest + 1;
  }
  if (const json::Object* object = value.as_object()) {
    for (const json::Member& member : *object) deepest = std::max(deepest, nesting(member.value));
    return deepest + 1;
  }
  return 0;
}

}  // namespace kv::fuzz
