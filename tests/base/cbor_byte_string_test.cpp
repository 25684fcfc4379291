#include "base/cbor/cbor_byte_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kv::cbor {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(CborByteString, TakesTheLeadingStringAndRefusesWhatRunsPastTheBuffer) {
  struct Case {
    const char* name;
    Bytes input;
    Bytes contents;
  };
  const Case cases[] = {
      {"short length, trailing bytes ignored", {0x43, 1, 2, 3, 9}, {1, 2, 3}},
      {"one-byte length", {0x58, 2, 7, 8}, {7, 8}},
      {"eight-byte length", {0x5b, 0, 0, 0, 0, 0, 0, 0, 1, 5}, {5}},
      {"length one past the end", {0x44, 1, 2, 3}, {}},
      {"length bytes cut short", {0x59, 0}, {}},
      {"huge length", {0x5b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1}, {}},
      {"indefinite length", {0x5f, 0x41, 1, 0xff}, {}},
      {"a text string", {0x63, 'a', 'b', 'c'}, {}},
      {"a map", {0xa1, 1, 2}, {}},
      {"empty buffer", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unwrap_byte_string(c.input), c.contents) << c.name;
  }
}

}  // namespace
}  // namespace kv::cbor
