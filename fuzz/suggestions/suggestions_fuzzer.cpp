// Feeds arbitrary bodies as the suggestion service's answer and checks what must hold for every
// input: at most 8 phrases, each valid UTF-8; and for every body the strict JSON reader takes,
// exactly the phrases the rule gives: the texts of the second element when the document is an
// array whose second element is an array, else the "phrase" texts of the array's objects, in
// order, other values skipped. (Which lenient bodies are refused besides is the reader's own.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/strict_reader.h"
#include "base/text/utf8.h"
#include "common/fuzz_check.h"
#include "omnibox/suggestion_response.h"

namespace {

using kv::json::Value;

using kv::fuzz::check;

bool has_repeated_key(const Value& value) {
  if (const auto* array = value.as_array()) {
    for (const Value& element : *array) {
      if (has_repeated_key(element)) return true;
    }
  }
  if (const auto* object = value.as_object()) {
    for (std::size_t i = 0; i < object->size(); ++i) {
      for (std::size_t j = i + 1; j < object->size(); ++j) {
        if ((*object)[i].key == (*object)[j].key) return true;
      }
      if (has_repeated_key((*object)[i].value)) return true;
    }
  }
  return false;
}

std::vector<std::string> reference(const Value& document) {
  std::vector<std::string> phrases;
  const auto* array = document.as_array();
  if (!array) return phrases;
  auto take = [&phrases](const Value& candidate) {
    if (phrases.size() < kv::kRemoteSuggestionLimit && candidate.as_string()) phrases.push_back(*candidate.as_string());
  };
  if (array->size() >= 2 && (*array)[1].as_array()) {
    for (const Value& candidate : *(*array)[1].as_array()) take(candidate);
    return phrases;
  }
  for (const Value& element : *array) {
    if (const Value* phrase = element.as_object() ? element.find("phrase") : nullptr) take(*phrase);
  }
  return phrases;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const kv::Result<std::vector<std::string>> phrases = kv::parse_suggestion_response(body);
  if (phrases) {
    check(phrases->size() <= kv::kRemoteSuggestionLimit);
    for (const std::string& phrase : *phrases) check(kv::text::is_valid_utf8(phrase));
  }
  const kv::Result<Value> document = kv::json::parse_strict(body);
  // A repeated "phrase" member may be read as its first or its last value.
  if (document && !has_repeated_key(*document)) {
    check(phrases.ok());
    check(*phrases == reference(*document));
  }
  return 0;
}
