#include "omnibox/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::omnibox {
namespace {

// The matcher scans eight bytes at a time; these cases put matches and near-misses on either
// side of word boundaries and in the tail, and mix in text that needs the full lower-casing.
TEST(LowerContains, AgreesWithLowerCasingTheWholeText) {
  struct Case {
    std::string haystack;
    std::string needle;  // already lower-case
    bool found;
  };
  const Case cases[] = {
      {"", "", true},
      {"abc", "", true},
      {"", "a", false},
      {"ABC", "abc", true},
      {"xxxxxxxABC", "abc", true},          // across the first word boundary
      {"xxxxxxxxxxxxxxxA", "a", true},      // last byte of the second word
      {"xxxxxxxxxxxxxxxxxA", "a", true},    // in the tail
      {"xxxxxxxxxxxxxxxxxA", "ab", false},  // the needle would run past the end
      {"abababababababac", "abac", true},   // many candidates in one word
      {"@[`{", "`", true},                  // folding applies to letters only
      {"@@@@@@@@", "`", false},
      {"[[[[[[[[", "{", false},
      {"https://Example.COM/Path", "example.com/p", true},
      {"https://example.com", "example.con", false},
      {"Straße ÜBER", "über", true},         // non-ASCII needle
      {"Straße", "strasse", false},          // lower-casing, not case folding
      {"ÜBER alles", "alles", true},         // ASCII needle found in non-ASCII text
      {"\u212Aey", "key", true},             // Kelvin sign lowers to "k": found only by the full path
      {"ΟΔΟΣ", "οδος", true},                // final sigma
      {"ΟΔΟΣ", "οδοσ", false},
      {"a\u0130b", "i\u0307b", true},        // lowers to more bytes than it had
      {std::string("x\0y", 3), std::string("\0y", 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.haystack + " / " + c.needle);
    EXPECT_EQ(lower_contains(c.haystack, c.needle), c.found);
    EXPECT_EQ(to_lower(c.haystack).find(c.needle) != std::string::npos, c.found) << "case itself is wrong";
  }
}

TEST(TrimWhiteSpace, UsesTheUnicodeProperty) {
  EXPECT_EQ(trim_white_space("\u3000\u00A0\t a b \u2029\u0085"), "a b");
  EXPECT_EQ(trim_white_space("\u200Bx\u200B"), "\u200Bx\u200B");  // zero-width space is not white space
  EXPECT_EQ(trim_white_space(" \u2003 "), "");
  EXPECT_TRUE(contains_white_space("a\u202Fb"));
  EXPECT_FALSE(contains_white_space("a\u200Bb"));
}

}  // namespace
}  // namespace kv::omnibox
