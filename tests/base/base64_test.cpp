// Base64 in both forms: the encodings of the standard vectors, and the strict decoders, which
// must refuse every text that is not the one spelling of its bytes.
#include "base/crypto/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesAndRoundTripsTheStandardVectors) {
  struct Case {
    const char* input;
    const char* standard;
    const char* url;
  };
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      // The two alphabets differ only in the last two characters.
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::vector<uint8_t> input = bytes_of(c.input);
    EXPECT_EQ(base64_encode(input), c.standard);
    EXPECT_EQ(base64url_encode(input), c.url);
    auto standard = base64_decode(c.standard);
    ASSERT_TRUE(standard.ok()) << standard.error();
    EXPECT_EQ(*standard, input);
    auto url = base64url_decode(c.url);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(*url, input);
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  for (std::size_t length = 0; length <= all.size(); length += 37) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> input(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(*base64_decode(base64_encode(input)), input);
    EXPECT_EQ(*base64url_decode(base64url_encode(input)), input);
  }
}

TEST(Base64, StandardDecoderRefusesOtherSpellings) {
  const char* const refused[] = {
      "Zg",        // padding missing
      "Zg=",       // padding short
      "Zg===",     // padding too long
      "Zm8",       // padding missing
      "Zh==",      // leftover bits not zero ("Zg==" is the spelling)
      "Zm9=",      // leftover bits not zero ("Zm8=")
      "Zg==Zg==",  // "=" before the end
      "Z===",      // one character cannot hold a byte
      "Zm9v\n",    // whitespace
      " Zm9v",     // whitespace
      "-_-_",      // the URL-safe alphabet
      "Zm9v!",     // outside any alphabet
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base64_decode(text).ok());
  }
}

TEST(Base64, UrlSafeDecoderRefusesOtherSpellings) {
  const char* const refused[] = {
      "Zg==",   // padding is not part of this form
      "Zm8=",   // padding
      "Zh",     // leftover bits not zero ("Zg")
      "Zm9",    // leftover bits not zero ("Zm8")
      "Z",      // one character left over
      "Zm9vY",  // one character left over
      "+/+/",   // the standard alphabet
      "Zm 9v",  // whitespace
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base64url_decode(text).ok());
  }
}

}  // namespace
}  // namespace kv
