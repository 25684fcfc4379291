/*
 * Checks how a reply body becomes a list of phrases and how such a list becomes the message for
 * the page. The parser tells two outcomes apart: valid JSON of an unexpected shape succeeds with
 * no phrases, while a body that is not acceptable JSON is an error.
 */
#include "omnibox/suggestion_response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using Phrases = std::vector<std::string>;

TEST(ParseSuggestionResponse, ReadsBothAnswerForms) {
  struct Case {
    const char* why;
    std::string body;
    Phrases expected;
  };
  // An array as second element selects the list form, and later elements are then ignored.
  // Otherwise objects with a text under "phrase" are collected. The limit of 8 counts accepted
  // texts: the row with 1, 2 and 3 mixed in still reaches "h".
  const Case cases[] = {
      {"list form skips non-texts", R"(["ab", ["abc", 5, "abd"]])", {"abc", "abd"}},
      {"list form ignores the first element", R"([7, ["x"]])", {"x"}},
      {"list form with more elements", R"(["ab", ["a"], {"phrase":"no"}])", {"a"}},
      {"list form: first 8 texts", R"(["q", ["1","2","3","4","5","6","7","8","9","10","11","12"]])",
       {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"skipped non-texts do not count toward 8", R"(["q", [1,"a",2,"b",3,"c","d","e","f","g","h","i"]])",
       {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"phrase objects", R"([{"phrase":"abc"}, {"x":1}, {"phrase":true}, {"phrase":"abd"}])", {"abc", "abd"}},
      {"phrase objects among other values", R"(["a", {"phrase":"b"}, null, [1], {"phrase":"c"}])", {"b", "c"}},
      {"phrase objects: first 8", R"([{"phrase":"1"},{"phrase":"2"},{"phrase":"3"},{"phrase":"4"},
          {"phrase":"5"},{"phrase":"6"},{"phrase":"7"},{"phrase":"8"},{"phrase":"9"}])",
       {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"second element not an array", R"(["ab", "abc"])", {}},
      {"one-element list", R"([["abc"]])", {}},
      {"top-level object", R"({"phrase":"abc"})", {}},
      {"top-level text", R"("abc")", {}},
      {"empty array", "[]", {}},
      {"unicode phrase", R"(["q", ["caf\u00e9", "日本"]])", {"café", "日本"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Result<Phrases> phrases = parse_suggestion_response(c.body);
    // The value is dereferenced next, so a failed parse has to end the test here.
    ASSERT_TRUE(phrases.ok()) << phrases.error();
    EXPECT_EQ(*phrases, c.expected);
  }
}

TEST(ParseSuggestionResponse, RefusesBodiesThatAreNotJson) {
  // The explicit length 16 keeps the NUL byte: 11 bytes of valid JSON, the NUL, then "garb". Built
  // from the pointer alone, the string would stop at the NUL and be valid.
  const std::string bodies[] = {"", "<html>busy</html>", "[\"a\", [\"b\"]", "[\"a\"] trailing",
                                std::string("[\"\xFF\"]"),
                                // Regression: a repeated member and text after a NUL byte were taken.
                                R"([{"phrase":"a","phrase":"b"}])", std::string("[\"a\",[\"b\"]]\0garbage", 16)};
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(parse_suggestion_response(body).ok());
  }
}

TEST(RemoteSuggestionsMessage, WritesKeysInByteOrder) {
  EXPECT_EQ(remote_suggestions_message({"a\"b", "c"}, 12).dump(), R"({"remote":["a\"b","c"],"seq":12,"t":"suggest"})");
  EXPECT_EQ(remote_suggestions_message({}, 0).dump(), R"({"remote":[],"seq":0,"t":"suggest"})");
}

}  // namespace
}  // namespace kv
