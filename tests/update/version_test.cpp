#include <gtest/gtest.h>

#include <string>

#include "update/version.h"

namespace kv {
namespace {

TEST(VersionIsNewer, Table) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"0.1.6", "0.1.5", true},
      {"0.1.5", "0.1.5", false},
      {"0.1.5", "0.1.5-beta", true},   // a release beats its pre-release
      {"0.1.5-beta", "0.1.5", false},
      {"1.0-rc2", "1.0-rc1", false},   // pre-release texts are never compared
      {"v1.0", "0.9.9", true},
      {"vv2", "1.9", true},            // every leading "v" goes
      {"V1.0", "0.9", false},          // an upper-case V stays, so the first part reads as 0
      {"0.10", "0.2", true},           // numbers, not texts
      {"1.0.0.1", "1.0", true},
      {"1.0.0.0", "1", false},         // padding with zeros
      {"1.x", "1.0", false},           // a piece that is no number counts as 0
      {" 0.2.0 ", "0.1.5", true},
      {"\t0.2.0\n", "0.1.5", true},
      {"+1.0", "0.9", true},           // "+" before a number is allowed
      {"1.+1", "1.0", true},
      {"18446744073709551616", "1", false},  // too large for 64 bits counts as 0
      {"18446744073709551615", "1", true},
      {"", "0.0.0", false},
      {"0.1.7", "0.1.6", true},
      {"0.1.6", "0.1.7", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.candidate) + " over " + c.current);
    EXPECT_EQ(version_is_newer(c.candidate, c.current), c.newer);
  }
}

TEST(ParseVersion, PartsAndPrerelease) {
  ParsedVersion v = parse_version("v1.2.3-rc.1.9");
  EXPECT_EQ(v.parts, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_TRUE(v.prerelease);
  v = parse_version("");
  EXPECT_EQ(v.parts, (std::vector<uint64_t>{0}));  // one empty piece
  EXPECT_FALSE(v.prerelease);
  v = parse_version("1..2");
  EXPECT_EQ(v.parts, (std::vector<uint64_t>{1, 0, 2}));
  v = parse_version("-beta");
  EXPECT_EQ(v.parts, (std::vector<uint64_t>{0}));
  EXPECT_TRUE(v.prerelease);
}

TEST(SanitizeVersionForFilename, Table) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"1.2.3+build/5", "1.2.3build5"},
      {"../x", "..x"},
      {std::string(50, '7'), std::string(40, '7')},  // stops after 40 kept characters
      {"a/b\\c:d e\xC3\xA9", "abcde"},
      {"1.0-RC_2", "1.0-RC2"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(sanitize_version_for_filename(c.input), c.expected);
  }
}

}  // namespace
}  // namespace kv
