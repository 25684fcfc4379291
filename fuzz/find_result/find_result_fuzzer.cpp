// Feeds arbitrary texts as the find script's answer (a page can change what the script calls)
// and checks that the result is exactly what the rule gives: white space around, then strictly
// one array of a boolean and an integer from 0 to 4,294,967,295, the count capped at 9,999;
// anything else is "not found, no matches".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/strict_reader.h"
#include "common/fuzz_check.h"
#include "main/tabs/find_and_snapshot.h"

namespace {

using kv::fuzz::check;

kv::FindResult reference(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  text = first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  kv::Result<kv::json::Value> value = kv::json::parse_strict(text);
  if (!value || !value->as_array() || value->as_array()->size() != 2) return {};
  const kv::json::Value& found = (*value->as_array())[0];
  const kv::json::Value& count = (*value->as_array())[1];
  if (!found.as_bool() || !count.as_unsigned() || *count.as_unsigned() > UINT32_MAX) return {};
  return kv::FindResult{static_cast<uint32_t>(std::min<uint64_t>(*count.as_unsigned(), kv::kMaxFindMatches)),
                        *found.as_bool()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::FindResult result = kv::find_result_from_text(text);
  const kv::FindResult expected = reference(text);
  check(result.found == expected.found && result.count == expected.count);
  check(result.count <= kv::kMaxFindMatches);
  return 0;
}
