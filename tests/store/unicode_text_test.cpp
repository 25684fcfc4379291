// Lower-casing and trimming of the profile data. The fast lower-casing paths must agree with
// ICU's full root-locale lower-casing for every character and in context.
#include <gtest/gtest.h>

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

#include "store/unicode_text.h"

namespace kv::store_text {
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
      if (lower_case(text) != icu_full_lower(text) && ++mismatches < 10) {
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
    EXPECT_EQ(lower_case(c.text), c.expected);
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
    std::string needle = lower_case(random_text(4));
    bool expected = lower_case(haystack).find(needle) != std::string::npos;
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

}  // namespace
}  // namespace kv::store_text
