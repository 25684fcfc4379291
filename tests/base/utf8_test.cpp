#include "base/text/utf8.h"

#include <gtest/gtest.h>

namespace kv::text {
namespace {

TEST(Utf8, ValidityAndRepair) {
  struct Case {
    const char* name;
    std::string input;
    bool valid;
    std::string repaired;
  };
  const Case cases[] = {
      {"ascii", "abc", true, "abc"},
      {"two and three byte", "\xC3\xA9\xE2\x82\xAC", true, "\xC3\xA9\xE2\x82\xAC"},
      {"four byte", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80z", false, "a\xEF\xBF\xBDz"},
      {"overlong slash", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // A truncated sequence is one maximal subpart: one replacement, then the next byte.
      {"truncated", "\xE2\x82z", false, "\xEF\xBF\xBDz"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Long ASCII runs are skipped a word at a time: what follows must still be checked.
      {"bad byte after a long ASCII run", "abcdefghijklmnop\x80", false, "abcdefghijklmnop\xEF\xBF\xBD"},
      {"sequence starting inside a word", "abcdefg\xC3\xA9xyz12345", true, "abcdefg\xC3\xA9xyz12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.input), c.valid);
    EXPECT_EQ(to_valid_utf8(c.input), c.repaired);
  }
}

TEST(Utf8, CutsByCharactersNotBytes) {
  const std::string text = "\xC3\xA9t\xC3\xA9";  // "été"
  EXPECT_EQ(char_count(text), 3u);
  EXPECT_EQ(first_chars(text, 2), "\xC3\xA9t");
  EXPECT_EQ(first_chars(text, 1), "\xC3\xA9");
  EXPECT_EQ(first_chars(text, 3), text);
  EXPECT_EQ(first_chars(text, 0), "");
}

TEST(Utf8, TrimsAsciiWhiteSpaceOnly) {
  EXPECT_EQ(trim_ascii(" \t a b \r\n"), "a b");
  EXPECT_EQ(trim_ascii("   "), "");
  // U+00A0 is not ASCII white space and stays.
  EXPECT_EQ(trim_ascii("\xC2\xA0x"), "\xC2\xA0x");
}

}  // namespace
}  // namespace kv::text
