/*
 * Checks conversion between UTF-8 and UTF-16 both ways: bad UTF-8 becomes U+FFFD, while an
 * unpaired surrogate fails the strict conversion and is replaced in the lossy one.
 */
#include "base/text/utf16.h"

#include <gtest/gtest.h>

namespace kv::text {
namespace {

TEST(Utf16, RoundTripsEveryPlaneAndRepairsBadUtf8) {
  // One, two, three and four UTF-8 bytes; the last needs a surrogate pair.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::u16string wide = utf8_to_utf16(text);
  // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten, 0x200,
  // give 0xDE00.
  EXPECT_EQ(wide, (std::u16string{u'a', 0xe9, 0x20ac, 0xd83d, 0xde00}));
  EXPECT_EQ(utf16_to_utf8(wide), text);
  EXPECT_EQ(utf8_to_utf16("a\x80z"), (std::u16string{u'a', 0xfffd, u'z'}));
  // These bytes would encode the surrogate U+D800; 0xA0 cannot follow 0xED, so each byte is
  // replaced on its own.
  EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), std::u16string(3, 0xfffd));
}

TEST(Utf16, LoneSurrogatesAndTheEndingZero) {
  struct Case {
    const char* name;
    std::u16string input;
    // nullopt means refused, which differs from the empty string that empty input gives.
    std::optional<std::string> strict;
    std::string lossy;
  };
  // The split literals keep "b" from being read as another hex digit of \xBD.
  const Case cases[] = {
      {"stops at the first 0 unit", std::u16string{u'a', 0, u'b'}, "a", "a"},
      {"lone high surrogate at the end", std::u16string{u'a', 0xd83d}, std::nullopt, "a\xEF\xBF\xBD"},
      {"high surrogate before a letter", std::u16string{0xd83d, u'b'}, std::nullopt, "\xEF\xBF\xBD" "b"},
      {"lone low surrogate", std::u16string{0xde00, u'b'}, std::nullopt, "\xEF\xBF\xBD" "b"},
      {"empty", std::u16string{}, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16_to_utf8(c.input), c.strict) << c.name;
    EXPECT_EQ(utf16_to_utf8_lossy(c.input), c.lossy) << c.name;
  }
}

}  // namespace
}  // namespace kv::text
