/*
 * Exercises the JSON helpers that read members out of parsed values and write values back as text.
 * The readers are given documents of the wrong shape or type and must answer with an empty text,
 * zero, an empty list or false, since an exception would fail the test. The writers, one for whole
 * values and one for a single string, are compared with fixed texts or with the library's own
 * dump(). The cases share loops, so SCOPED_TRACE or a streamed note names the failing input.
 */
#include "main/ui/json_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kv {
namespace {

using nlohmann::json;

// A missing member, a member of another type and a root that is no object all give "", so a caller
// cannot tell them from a member that really is empty. The library's own value() would throw for a
// root such as ["q","x"].
TEST(JsonAccess, MemberStringIsTheTextOrEmpty) {
  struct Case {
    const char* message;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"q":"hello"})", "hello"},
      {R"({"q":""})", ""},
      {R"({"q":5})", ""},
      {R"({"q":null})", ""},
      {R"({"q":["x"]})", ""},
      {R"({"other":"x"})", ""},
      {R"(["q","x"])", ""},
      {R"("q")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(json_member_string(json::parse(c.message), "q"), std::string(c.expected));
  }
  // An embedded NUL is kept: the text is the member's whole value.
  EXPECT_EQ(json_member_string(json::parse(R"({"q":"a\u0000b"})"), "q").size(), 3u);
  // Only top-level members count.
  EXPECT_EQ(json_member_string(json::parse(R"({"a":{"q":"x"}})"), "q"), "");
}

// Zero stands both for a real 0 and for anything refused. 18446744073709551615 is the largest
// 64-bit value and must pass unchanged. A plain cast would turn -1 into that same number, so the
// sign has to be checked first.
TEST(JsonAccess, MemberU64AcceptsOnlyNonNegativeIntegers) {
  struct Case {
    const char* message;
    uint64_t expected;
  };
  const Case cases[] = {
      {R"({"id":3})", 3},
      {R"({"id":0})", 0},
      {R"({"id":18446744073709551615})", 18446744073709551615ull},
      {R"({"id":18446744073709551616})", 0},  // past 64 bits: read as a float
      {R"({"id":-1})", 0},
      {R"({"id":-9223372036854775808})", 0},
      {R"({"id":1.5})", 0},
      {R"({"id":3.0})", 0},  // the page writes integers without a fraction
      {R"({"id":1e2})", 0},
      {R"({"id":"3"})", 0},
      {R"({"id":true})", 0},
      {R"({"id":null})", 0},
      {R"({})", 0},
      {R"([3])", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(json_member_u64(json::parse(c.message), "id"), c.expected);
  }
  // Values built in code (signed integers) follow the same rule.
  EXPECT_EQ(json_member_u64(json{{"id", 7}}, "id"), 7u);
  // The parser stores non-negative integers as unsigned, but a C++ int is stored as signed. A
  // reader that took only the unsigned kind would miss the 7 above; one that cast without looking
  // at the sign would give 18446744073709551609 here.
  EXPECT_EQ(json_member_u64(json{{"id", -7}}, "id"), 0u);
}

// Elements of other types are skipped one by one and do not spoil the list; nested arrays are not
// flattened, so "b" in the second case is lost. Repeats stay.
TEST(JsonAccess, StringArrayKeepsStringsInOrder) {
  struct Case {
    const char* value;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {R"(["a","b","a"])", {"a", "b", "a"}},
      {R"(["a",1,null,["b"],{"c":"d"},"e",true])", {"a", "e"}},
      {R"([])", {}},
      {R"({"a":"b"})", {}},
      {R"("a")", {}},
      {R"(null)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(json_string_array(json::parse(c.value)), c.expected);
  }
}

TEST(JsonAccess, ObjectHasValueLooksAtStringValuesOnly) {
  const json table = json::parse(R"({"c:t":"newTab","f5":"reload","n":3,"o":{"x":"inner"}})");
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"newTab", true},
      {"reload", true},
      {"c:t", false},     // keys do not count
      {"NewTab", false},  // exact comparison
      {"3", false},       // numbers are no texts
      {"inner", false},   // nested values do not count
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_object_has_value(table, c.text), c.expected);
  }
  // The text is present in both roots, but neither is an object, so there are no member values to
  // compare.
  EXPECT_FALSE(json_object_has_value(json::parse(R"(["newTab"])"), "newTab"));
  EXPECT_FALSE(json_object_has_value(json::parse(R"("newTab")"), "newTab"));
}

// dump() throws on invalid UTF-8 by default. Here each bad string, member names included, becomes
// "" as a whole while its neighbours stay: the third case keeps 1 and "ok".
TEST(JsonAccess, CompactTextWritesInvalidUtf8TextsAsEmpty) {
  struct Case {
    json value;
    const char* text;
  };
  const Case cases[] = {
      {json{{"a", "caf\xc3\xa9"}}, "{\"a\":\"caf\xc3\xa9\"}"},
      {json{{"a", "\xed\xa0\x80"}}, R"({"a":""})"},  // an encoded surrogate
      {json::array({"\xc0\xaf", 1, "ok"}), R"(["",1,"ok"])"},  // an overlong "/"
      {json{{"\xff", "v"}}, R"({"":"v"})"},
      {json{{"n", {{"m", {"\x80"}}}}}, R"({"n":{"m":[""]}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_compact_text(c.value), c.text);
  }
}

// The direct writer must produce exactly the library's text, whatever byte sits wherever in
// the eight-byte blocks it scans.
TEST(JsonAccess, AppendJsonStringMatchesTheLibraryForEveryByteAndPosition) {
  // Stops at 0x7f because a lone higher byte is invalid UTF-8, for which dump() throws. Inserting
  // into 17 letters at positions 0 to 17 gives 18 bytes, so the byte visits both full blocks and
  // the two-byte tail.
  for (int c = 0; c < 0x80; ++c) {
    for (size_t position = 0; position < 18; ++position) {
      std::string text = "abcdefghijklmnopq";
      text.insert(position, 1, static_cast<char>(c));
      std::string out;
      append_json_string(out, text);
      ASSERT_EQ(out, json(text).dump()) << "byte " << c << " at " << position;
    }
  }
  // The nine NULs need an explicit length, or the string would end at the first. The last literal
  // is split because the digits after \xa8 would otherwise be read as part of the escape.
  const std::string texts[] = {"",
                               "\"\\\"",
                               std::string("\0\0\0\0\0\0\0\0\0", 9),
                               "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 \x7f",
                               "12345678\xe2\x80\xa8" "12345678\t"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::string out = "prefix";
    append_json_string(out, text);
    EXPECT_EQ(out, "prefix" + json(text).dump());
  }
}

// One bad sequence empties the whole string, even after valid blocks: in "abcdefgh\x80" the bad
// byte opens the second block, and none of the first eight letters may remain.
TEST(JsonAccess, AppendJsonStringWritesInvalidUtf8AsEmpty) {
  const std::string texts[] = {"\xff", "abcdefgh\x80", "abcdefghijklmnop\xc3", "\xed\xa0\x80",
                               "\xf4\x90\x80\x80", "ok\xc0\xafok"};
  for (const std::string& text : texts) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, kEmptyJsonStringText);
  }
}

}  // namespace
}  // namespace kv
