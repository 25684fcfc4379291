// The answer forms of the search service's autocomplete endpoint. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace kv {

inline constexpr std::size_t kRemoteSuggestionLimit = 8;

// The phrases of a response body, at most 8: the texts of the second element when the document
// is an array whose second element is an array, else the text "phrase" members of the array's
// objects; anything else gives none. An error when the body is not JSON.
Result<std::vector<std::string>> parse_suggestion_response(std::string_view body);

// {"remote":[…],"seq":N,"t":"suggest"}, keys in byte order.
nlohmann::json remote_suggestions_message(const std::vector<std::string>& phrases, uint64_t seq);

}  // namespace kv
