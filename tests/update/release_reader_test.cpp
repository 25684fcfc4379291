/*
 * Feeds JSON texts to release_manifest_from_json and pins down which of them become a Release and
 * which are refused. A table covers the object and the array form with their missing, repeated,
 * mistyped and unknown members. The tests after it look at the values read, the defaults of absent
 * members, and the limits on nesting and length. Each call gets a complete text and shares no
 * state with the others, so a new case can go anywhere.
 */
#include <gtest/gtest.h>

#include <string>

#include "update/release.h"

namespace kv {
namespace {

// The array form takes version, notes, url, sha256, signature and size in this order, and only
// size may be left out: five or six entries pass, four or seven fail.
TEST(ReleaseReader, Table) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
    std::string error_part;  // a part of the error text
  } cases[] = {
      {"required members only, unknown array member ignored",
       R"({"version":"1","url":"u","sha256":"d","signature":"s","extra":[1,{"a":null}]})", true, ""},
      {"every member", R"({"version":"1","notes":"n","url":"u","sha256":"d","signature":"s","size":12})", true, ""},
      {"positional, five", R"(["1","n","u","d","s"])", true, ""},
      {"positional, six", R"(["1","n","u","d","s",12])", true, ""},
      {"positional, four", R"(["1","n","u","d"])", false, ""},
      {"positional, seven", R"(["1","n","u","d","s",12,0])", false, ""},
      {"no signature", R"({"version":"1","url":"u","sha256":"d"})", false, "missing field `signature`"},
      {"version twice", R"({"version":"1","version":"2","url":"u","sha256":"d","signature":"s"})", false,
       "duplicate field `version`"},
      {"notes null", R"({"version":"1","notes":null,"url":"u","sha256":"d","signature":"s"})", false, ""},
      {"size negative", R"({"version":"1","url":"u","sha256":"d","signature":"s","size":-1})", false, ""},
      {"size a text", R"({"version":"1","url":"u","sha256":"d","signature":"s","size":"12"})", false, ""},
      {"size beyond 64 bits",
       R"({"version":"1","url":"u","sha256":"d","signature":"s","size":18446744073709551616})", false, ""},
      {"names are exact", R"({"Version":"1","url":"u","sha256":"d","signature":"s"})", false,
       "missing field `version`"},
      {"trailing text", R"({"version":"1","url":"u","sha256":"d","signature":"s"} x)", false, ""},
      {"not an object", R"("1")", false, ""},
      {"byte-order mark", "\xEF\xBB\xBF" R"({"version":"1","url":"u","sha256":"d","signature":"s"})", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Release> r = release_manifest_from_json(c.body);
    EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? std::string("read") : r.error());
    // An empty error_part leaves the wording open: such a case only has to fail.
    if (!r.ok() && !c.error_part.empty()) {
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    }
  }
}

TEST(ReleaseReader, MembersAndDefaults) {
  // The members come in another order than in the table, and the capital "D" has to survive: the
  // reader hands on the digest as written.
  Result<Release> r = release_manifest_from_json(R"({"signature":"s","sha256":"D","url":"u","version":"0.2"})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->version, "0.2");
  EXPECT_EQ(r->notes, "");
  EXPECT_EQ(r->url, "u");
  EXPECT_EQ(r->sha256, "D");
  EXPECT_EQ(r->signature, "s");
  // An absent size reads as 0, which the installer takes as "not stated".
  EXPECT_EQ(r->size, 0u);
  r = release_manifest_from_json(R"(["0.3","notes","u","d","s",18446744073709551615])");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->notes, "notes");
  // 2^64 - 1 is the largest size that fits; the table above refuses the number after it.
  EXPECT_EQ(r->size, 18446744073709551615u);
}

// Nesting is limited to 128 levels, even inside an ignored member; size to 10 MiB.
TEST(ReleaseReader, DepthAndSizeLimits) {
  // The object itself is the first level, so depth - 1 arrays go inside it: nested(128) has 127 of
  // them.
  auto nested = [](int depth) {
    return R"({"version":"1","url":"u","sha256":"d","signature":"s","x":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(release_manifest_from_json(nested(128)).ok());
  EXPECT_FALSE(release_manifest_from_json(nested(129)).ok());
  const std::string base = R"({"version":"1","url":"u","sha256":"d","signature":"s","notes":")";
  // The 2 stands for the closing quote and brace, which brings the text to the limit exactly.
  std::string fits = base + std::string(kReleaseMaxBytes - base.size() - 2, 'n') + "\"}";
  ASSERT_EQ(fits.size(), kReleaseMaxBytes);
  EXPECT_TRUE(release_manifest_from_json(fits).ok());
  // The extra letter goes inside the notes, before the quote and brace. The text stays well-formed
  // JSON, so its length is the one reason left to refuse it.
  fits.insert(fits.size() - 2, "n");
  EXPECT_FALSE(release_manifest_from_json(fits).ok());
}

}  // namespace
}  // namespace kv
