// The exact text of the writer: layout, string escapes and number forms.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/json/pretty_writer.h"
#include "base/json/strict_reader.h"

namespace kv::json {
namespace {

// Checks the writer's output byte by byte, and reads strings and finite numbers back to show that
// nothing is lost. Layout cases pass through parse_strict() and then write_pretty(), so an input
// must be valid JSON before its layout is compared. String escapes and number forms are tested
// directly on append_json_string() and format_double(), while PrettyWriter is driven call by call
// to see how it reports bad text.
TEST(JsonPrettyWriter, LaysOutNestedContainers) {
  struct Case {
    const char* why;
    const char* input;
    const char* expected;
  } cases[] = {
      {"empty object", "{}", "{}"},
      {"empty array", "[]", "[]"},
      {"empty containers as members", R"({"a":[],"b":{}})", "{\n  \"a\": [],\n  \"b\": {}\n}"},
      {"array of scalars", "[1,true,null,\"x\"]", "[\n  1,\n  true,\n  null,\n  \"x\"\n]"},
      {"objects in an array", R"([{"a":1},{"b":[2]}])",
       "[\n  {\n    \"a\": 1\n  },\n  {\n    \"b\": [\n      2\n    ]\n  }\n]"},
      {"negative integer", "[-5]", "[\n  -5\n]"},
      {"scalar alone", "\"s\"", "\"s\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Result<Value> value = parse_strict(c.input);
    ASSERT_TRUE(value.ok()) << value.error();
    Result<std::string> text = write_pretty(*value);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, c.expected);
  }
}

TEST(JsonPrettyWriter, EscapesOnlyWhatJsonRequires) {
  struct Case {
    const char* why;
    // std::string rather than a C string, because one input begins with a NUL byte and would
    // otherwise be empty.
    std::string input;
    std::string expected;
  } cases[] = {
      {"quote and reverse solidus", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other controls in lower-case hex", std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"solidus and DEL stay", "/\x7f", "\"/\x7f\""},
      {"non-ASCII as UTF-8 bytes", "\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string out;
    ASSERT_TRUE(append_json_string(out, c.input));
    EXPECT_EQ(out, c.expected);
    // The escaped text is a complete JSON document, a lone string, so the strict reader can take
    // it and must return the original bytes.
    Result<Value> back = parse_strict(out);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back->as_string(), c.input);
  }
}

TEST(JsonPrettyWriter, RefusesInvalidUtf8) {
  // In order: a byte that UTF-8 does not use, a lead byte without its continuation, U+D800 encoded
  // as three bytes, and '/' (U+002F) stretched to two bytes.
  const char* cases[] = {"\xFF", "\xC3", "\xED\xA0\x80" /* surrogate */, "\xC0\xAF" /* overlong */};
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    // The output starts non-empty to show that a refused string leaves it as it was, without even
    // an opening quote.
    std::string out = "x";
    EXPECT_FALSE(append_json_string(out, input));
    EXPECT_EQ(out, "x");
    PrettyWriter writer;
    writer.begin_array();
    writer.string(input);
    writer.end_array();
    // string() is called without a result to check; the writer remembers the failure through
    // end_array() and reports it from take().
    EXPECT_FALSE(writer.take().ok());
  }
}

TEST(JsonPrettyWriter, DoublesInShortestRoundTripForm) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {1.0, "1.0"},
      {1.25, "1.25"},
      {0.1, "0.1"},
      {3.0000001, "3.0000001"},
      {-0.0, "-0.0"},
      {1e20, "1e+20"},
      {123456789.0, "123456789.0"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string text = format_double(c.value);
    EXPECT_EQ(text, c.expected);
    // Infinities and NaN are written as null because JSON has no form for them, so there is no
    // number to read back.
    if (std::isfinite(c.value)) {
      double back = 0;
      std::from_chars(text.data(), text.data() + text.size(), back);
      // Compares by value, and -0.0 equals 0.0, so the sign of negative zero is covered by the
      // text comparison above.
      EXPECT_EQ(back, c.value);
    }
  }
  // 0.1 + 0.2 has no short form; the text still reads back exactly.
  double sum = 0.1 + 0.2;
  std::string text = format_double(sum);
  EXPECT_EQ(text, "0.30000000000000004");
}

}  // namespace
}  // namespace kv::json
