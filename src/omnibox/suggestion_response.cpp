/*
 * Reads two answer shapes into one flat list of phrases and wraps such a list as a message for the
 * page. Valid JSON of another shape is not an error but gives an empty list.
 */
#include "omnibox/suggestion_response.h"

#include <nlohmann/json.hpp>

#include "base/json/nlohmann_bridge.h"

namespace kv {

namespace {

using Json = nlohmann::json;

// Takes the text candidates in order, skipping non-texts without counting them.
void take_texts(const Json& candidate, std::vector<std::string>& out) {
  if (out.size() < kRemoteSuggestionLimit && candidate.is_string()) out.push_back(candidate.get<std::string>());
}

}  // namespace

Result<std::vector<std::string>> parse_suggestion_response(std::string_view body) {
  const Result<Json> read = json::parse_message(body);
  if (!read) return make_error("not JSON: " + read.error());
  const Json& document = *read;
  std::vector<std::string> phrases;
  if (!document.is_array()) return phrases;
  // The size test must come first, as indexing a const array past its end is undefined.
  // ["ca",["cat",7,"car"]] yields "cat" and "car".
  if (document.size() >= 2 && document[1].is_array()) {
    for (const Json& candidate : document[1]) take_texts(candidate, phrases);
    // Returns even if the inner array held no texts; the object form is not tried then.
    return phrases;
  }
  for (const Json& element : document) {
    if (!element.is_object()) continue;
    const auto phrase = element.find("phrase");
    if (phrase != element.end()) take_texts(*phrase, phrases);
  }
  return phrases;
}

nlohmann::json remote_suggestions_message(const std::vector<std::string>& phrases, uint64_t seq) {
  return {{"remote", phrases}, {"seq", seq}, {"t", "suggest"}};
}

}  // namespace kv
