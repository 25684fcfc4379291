// Lower-casing, containment and trimming of outside text. The fast lower-casing paths must agree
// with ICU's full root-locale lower-casing for every character and in context.
#include <gtest/gtest.h>

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/unicode_text.h"

namespace kv::text {
namespace {

std::string icu_full_lower(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", 0, &status);
  std::string out(text.size() * 3 + 8, '\0');
  int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                   static_cast<int32_t>(text.size()), &status);
  ucasemap_close(map);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
  return out;
}

std::string utf8(UChar32 c) {
  char buffer[4];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buffer, n, c);
  return std::string(buffer, static_cast<std::size_t>(n));
}

TEST(UnicodeText, LowerCaseAgreesWithFullLowerCasingForEveryCharacter) {
  int mismatches = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // Alone and after a letter: the second form puts a sigma in final position.
    for (const std::string& text : {utf8(c), "a" + utf8(c), "A" + utf8(c) + "b"}) {
      if (to_lower(text) != icu_full_lower(text) && ++mismatches < 10) {
        ADD_FAILURE() << "U+" << std::hex << c;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The ASCII search relies on this: no other character outside ASCII lower-cases to ASCII.
TEST(UnicodeText, OnlyTwoCharactersOutsideAsciiLowerCaseToAscii) {
  std::vector<UChar32> found;
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string lowered = icu_full_lower(utf8(c));
    for (char byte : lowered) {
      if (static_cast<unsigned char>(byte) < 0x80) {
        found.push_back(c);
        break;
      }
    }
  }
  EXPECT_EQ(found, (std::vector<UChar32>{0x130, 0x212A}));
}

TEST(UnicodeText, LowerCaseInContext) {
  struct Case {
    const char* why;
    std::string text;
    std::string expected;
  } cases[] = {
      {"ASCII, every length around the word size", "ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{", "abcdefghijklmnopqrstuvwxyz@[`{"},
      {"final sigma", "\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x9F", "\xCE\xBF\xCF\x82 \xCF\x83\xCE\xBF"},       // ΟΣ ΣΟ -> ος σο
      {"dotted capital I becomes two characters", "\xC4\xB0X", "i\xCC\x87x"},
      {"ill-formed bytes kept", "A\xFF" "B", "a\xFF" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(to_lower(c.text), c.expected);
  }
}

TEST(UnicodeText, ContainsAfterLowerCasing) {
  std::string scratch;
  struct Case {
    std::string haystack;
    std::string needle;  // already lower-cased
    bool found;
  } cases[] = {
      {"HTTPS://EXAMPLE.ORG/Path", "example.org/p", true},
      {"plain ascii", "\xC3\xA9", false},
      {"\xC3\x89" "COLE", "\xC3\xA9" "co", true},
      {"\xE2\x84\xAA" "elvin", "kel", true},  // KELVIN SIGN
      {"anything", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.haystack + " / " + c.needle);
    EXPECT_EQ(lowered_contains(c.haystack, c.needle, scratch), c.found);
  }
}

// The word-at-a-time matching must find every match a plain lower-case-then-search finds, at
// every offset and across word boundaries, and nothing else.
TEST(UnicodeText, ContainsAgreesWithLowerCaseThenFind) {
  // Letters of both cases, bytes that fold onto them when bit 5 is set, and non-ASCII letters
  // (one of which lower-cases to ASCII).
  const std::vector<std::string> pieces = {"a", "A", "z",  "Z", "@",        "`",        ".",
                                           "\x0e", "[", "{", " ", "\xC3\x89", "\xC3\xA9", "\xE2\x84\xAA", "\xC4\xB0", "\xCC\x87"};
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  auto random_text = [&](std::size_t max_pieces) {
    std::string text;
    std::size_t count = next() % (max_pieces + 1);
    for (std::size_t i = 0; i < count; ++i) text += pieces[next() % pieces.size()];
    return text;
  };
  std::string scratch;
  for (int round = 0; round < 20000; ++round) {
    std::string haystack = random_text(40);
    std::string needle = to_lower(random_text(4));
    bool expected = to_lower(haystack).find(needle) != std::string::npos;
    ASSERT_EQ(lowered_contains(haystack, needle, scratch), expected) << haystack << " / " << needle;
  }
}

TEST(UnicodeText, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {" \t\n\v\f\r x \r\n", "x"},
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80x\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80", "x"},
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // ZERO WIDTH SPACE is not White_Space
      {"a  b", "a  b"},
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_white_space(c.text), c.expected);
  }
}

// The matcher scans eight bytes at a time; these cases put matches and near-misses on either
// side of word boundaries and in the tail, and mix in text that needs the full lower-casing.
TEST(LoweredContains, AgreesWithLowerCasingTheWholeText) {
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
  std::string scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.haystack + " / " + c.needle);
    EXPECT_EQ(lowered_contains(c.haystack, c.needle, scratch), c.found);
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

// Trimming reads the end of the text backwards; the result must be the one a plain forward
// decoding gives (ill-formed sequences read as U+FFFD, which is not white space), including
// where stray and truncated bytes sit next to multi-byte white space.
TEST(TrimWhiteSpace, AgreesWithForwardDecoding) {
  const auto forward_trim = [](std::string_view text, bool trim_start) {
    size_t begin = 0;
    while (trim_start && begin < text.size()) {
      size_t next = begin;
      if (!is_white_space(next_code_point(text, next))) break;
      begin = next;
    }
    size_t end = begin;
    for (size_t pos = begin; pos < text.size();) {
      if (!is_white_space(next_code_point(text, pos))) end = pos;
    }
    return text.substr(begin, end - begin);
  };
  const std::vector<std::string> pieces = {" ", "\t", "x", "\xC2\x85", "\xC2\xA0", "\xE2\x80\x80", "\xE3\x80\x80",
                                           "\x80", "\x85", "\xC2", "\xE2\x80", "\xF0\x9F", "\xE2\x80\x8B", "\xFF"};
  uint32_t seed = 777;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (size_t count = next() % 9; count > 0; --count) text += pieces[next() % pieces.size()];
    ASSERT_EQ(trim_white_space(text), forward_trim(text, true)) << testing::PrintToString(text);
    ASSERT_EQ(trim_white_space_end(text), forward_trim(text, false)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace kv::text
