// Outside JSON texts (page messages, service answers) read strictly into nlohmann values.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/json/nlohmann_bridge.h"

namespace kv::json {
namespace {

// Checks that parse_message() gives the same value as nlohmann's own parser for a valid text and
// refuses malformed or ambiguous ones. Refusals are judged by the failed Result alone, not by the
// error text.
TEST(ParseMessage, KeepsEveryValueOfAValidText) {
  const std::string text =
      R"( {"t":"go","n":-3,"u":18446744073709551615,"d":1.5,"b":[true,false,null],"o":{"é":"\u00e9"}} )";
  const Result<nlohmann::json> read = parse_message(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, nlohmann::json::parse(text));
  // nlohmann's equality compares numbers by value across number types, so the stored kind is
  // checked separately. 18446744073709551615 is 2^64-1, which fits no signed 64-bit integer.
  EXPECT_TRUE((*read)["u"].is_number_unsigned());
  EXPECT_TRUE((*read)["n"].is_number_integer());
}

TEST(ParseMessage, RefusesWhatTheLooseReaderTook) {
  struct Case {
    const char* why;
    // A std::string with an explicit length keeps the bytes after a NUL: 12 bytes of JSON, the NUL
    // and 7 of trailing text make 20.
    std::string text;
  } cases[] = {
      {"a repeated member", R"({"theme":"light","theme":"system"})"},
      {"a repeated member deeper down", R"({"t":"x","s":[{"a":1,"a":2}]})"},
      {"text after a NUL byte", std::string("{\"a\":\"back\"}\0garbage", 20)},
      {"a NUL byte in a string", std::string("{\"a\":\"b\0c\"}", 11)},
      {"a byte-order mark", "\xEF\xBB\xBF{}"},
      {"a lone surrogate", R"({"a":"\ud800"})"},
      {"trailing text", "{} {}"},
      {"nesting deeper than the limit", std::string(600, '[') + std::string(600, ']')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(parse_message(c.text).ok());
  }
  EXPECT_TRUE(parse_message(R"({"a":{"k":1},"b":{"k":1}})").ok()) << "one key in two objects";
}

}  // namespace
}  // namespace kv::json
