// Punycode both ways: samples of RFC 3492, and the inputs whose counts would overflow.
#include <gtest/gtest.h>

#include <string>

#include "base/url/punycode.h"

namespace {

using kv::url::punycode_decode;
using kv::url::punycode_encode;

TEST(Punycode, SamplesRoundTrip) {
  struct Case {
    std::u32string unicode;
    std::string ascii;
  };
  const Case cases[] = {
      {U"b\u00fccher", "bcher-kva"},
      // RFC 3492 7.1 (A), Arabic (Egyptian)
      {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      // RFC 3492 7.1 (L), mixed scripts with a basic prefix
      {U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
      // A code point beyond the Basic Multilingual Plane.
      {U"\U0001F600", "e28h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ascii);
    EXPECT_EQ(punycode_encode(c.unicode), c.ascii);
    EXPECT_EQ(punycode_decode(c.ascii), c.unicode);
  }
}

TEST(Punycode, InvalidInputIsRefused) {
  const char* cases[] = {
      "99999999999999a",  // the delta overflows
      "a-!",              // not a digit
      "a-9",              // ends inside a number
      "zzzzzzzzzzz",      // the code point overflows
      "ab-\xC3\xA9",      // a non-ASCII digit
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(punycode_decode(c).has_value());
  }
}

}  // namespace
