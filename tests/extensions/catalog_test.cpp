// The catalog document's forms, the entry check and its signature table, and the newest-entry
// choice, with entries signed by the tests' catalog key.
#include <gtest/gtest.h>

#include <sstream>

#include "../support/test_catalog_signer.h"
#include "extensions/catalog/catalog_choice.h"
#include "extensions/catalog/catalog_fetch.h"
#include "extensions/catalog/catalog_reader.h"
#include "extensions/catalog/store_entry_check.h"

namespace kv::testing {
namespace {

// Has the form of a SHA-256 digest, 64 hexadecimal characters, but belongs to no package. That is
// enough here because these tests check entries and download nothing.
const std::string kDigest(64, 'a');

// An entry object's JSON text, signed over `signed_version` (the entry's own by default).
std::string entry_json(const std::string& slug, const std::string& version, const std::string& extra = "",
                       const std::string& digest = kDigest) {
  // The signed text is spelled out here instead of being taken from store_entry_signed_text. For
  // slug one and version 1.0 it is korvel-extension:one:1.0: followed by the digest, so name,
  // address and size are not covered by the signature.
  const std::string signature =
      sign_with_test_catalog_key("korvel-extension:" + slug + ":" + version + ":" + digest);
  // The extra text lands between the signature and the closing brace, so it has to begin with a
  // comma. Nothing is escaped: a quote or backslash in an argument would break the JSON.
  return R"({"slug":")" + slug + R"(","name":"N","version":")" + version + R"(","url":"https://x.test/p.zip",)" +
         R"("sha256":")" + digest + R"(","signature":")" + signature + "\"" + extra + "}";
}

Entry signed_entry(const std::string& slug, const std::string& version) {
  Entry entry;
  entry.slug = slug;
  entry.name = "N";
  entry.version = version;
  entry.url = "https://x.test/p.zip";
  entry.sha256 = kDigest;
  // Signed last, because the text is built from the slug, version and digest set above.
  entry.signature = sign_with_test_catalog_key(store_entry_signed_text(entry));
  return entry;
}

// One malformed entry or a repeated known member fails the whole document, while an unknown member
// is skipped. The positional forms replace objects by arrays: the document is then an array
// holding the list, and an entry is an array of eleven values in field order, so the one with
// eight is refused.
TEST(CatalogReader, DocumentForms) {
  const std::string one = entry_json("one", "1.0");
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::size_t> entries;  // none: the document fails
  } cases[] = {
      {"empty list", R"({"extensions":[]})", 0},
      {"further member skipped", R"({"extensions":[)" + one + R"(],"next":{"x":[1]}})", 1},
      {"positional document: the list inside an array", "[[" + one + "]]", 1},
      {"bare array of entries", "[" + one + "]", std::nullopt},
      {"no extensions member", R"({"other":[]})", std::nullopt},
      {"extensions twice", R"({"extensions":[],"extensions":[]})", std::nullopt},
      {"trailing text", R"({"extensions":[]} x)", std::nullopt},
      {"trailing white space", "{\"extensions\":[]} \r\n", 0},
      {"entry without name", R"({"extensions":[{"slug":"a","version":"1","url":"u","sha256":"s","signature":"g"}]})",
       std::nullopt},
      {"entry with name twice", R"({"extensions":[)" + entry_json("one", "1.0", R"(,"name":"again")") + "]}",
       std::nullopt},
      {"size as text", R"({"extensions":[)" + entry_json("one", "1.0", R"(,"size":"12")") + "]}", std::nullopt},
      {"negative size", R"({"extensions":[)" + entry_json("one", "1.0", R"(,"size":-1)") + "]}", std::nullopt},
      {"summary not texts", R"({"extensions":[)" + entry_json("one", "1.0", R"(,"summary":{"en":1})") + "]}",
       std::nullopt},
      {"positional entry",
       R"({"extensions":[["a","N",{},"","","1","u",")" + kDigest + R"(","sig",5,null]]})", 1},
      {"positional entry too short", R"({"extensions":[["a","N",{},"","","1","u","d"]]})", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{\"extensions\":[]}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader judges form and leaves signatures alone: the positional entry is accepted
    // although its signature is just the text sig.
    const auto entries = read_store_entries_from_slice(c.text);
    // A failed ASSERT leaves the test, so the cases after it do not run. The trace above tells
    // which case it was.
    ASSERT_EQ(entries.ok(), c.entries.has_value()) << (entries.ok() ? "" : entries.error());
    if (entries) EXPECT_EQ(entries->size(), *c.entries);
  }
  // The same document through the stream reader, which must accept what the slice reader accepts.
  std::istringstream stream(R"({"extensions":[)" + one + "]}");
  EXPECT_TRUE(read_store_entries_from_stream(stream).ok());
}

TEST(CatalogReader, MembersAndTheirDefaults) {
  // Three entries with different optional members: none at all, all of them plus an unknown one,
  // and an icon that is null.
  const auto entries = read_store_entries_from_slice(
      R"({"extensions":[)" + entry_json("one", "1.0") + "," +
      entry_json("two", "2.0", R"(,"summary":{"fr":"Bonjour","en":"Hello"},"homepage":"h","license":"MIT",)"
                               R"("size":42,"icon":"i.png","unknown":[1,2])") + "," +
      entry_json("three", "3.0", R"(,"icon":null)") + "]}");
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 3u);
  const Entry& plain = (*entries)[0];
  EXPECT_TRUE(plain.summary.empty());
  EXPECT_EQ(plain.homepage, "");
  EXPECT_EQ(plain.size, 0u);
  EXPECT_FALSE(plain.icon.has_value());
  const Entry& full = (*entries)[1];
  // The document gives fr before en. The map orders its keys, so the order in the text is lost.
  EXPECT_EQ(full.summary, (std::map<std::string, std::string>{{"en", "Hello"}, {"fr", "Bonjour"}}));
  EXPECT_EQ(full.license, "MIT");
  EXPECT_EQ(full.size, 42u);
  // The icon is an optional inside an optional: the outer one tells whether the member was there,
  // the inner one whether it held a text or null.
  EXPECT_EQ(full.icon, std::optional<std::optional<std::string>>("i.png"));
  ASSERT_TRUE((*entries)[2].icon.has_value()) << "null is present";
  EXPECT_FALSE((*entries)[2].icon->has_value());
  // The matcher turns a member name into its field index, 0 to 10 for the eleven fields. 11 stands
  // for a name that is not a field, and the comparison respects case.
  EXPECT_EQ(match_store_entry_field("slug"), 0u);
  EXPECT_EQ(match_store_entry_field("icon"), 10u);
  EXPECT_EQ(match_store_entry_field("Slug"), 11u);
}

// The expected errors also fix the order of the checks. A slug changed to Tool no longer fits its
// signature either, yet the answer is "invalid entry", so the form of the fields is judged before
// the signature is. Likewise a signature that does not decode to 64 bytes is "invalid signature"
// and never reaches the comparison: 84 Base64 characters without padding give 84 / 4 * 3 = 63
// bytes.
TEST(StoreEntryCheck, SignatureTable) {
  struct Case {
    const char* name;
    std::function<void(Entry&)> change;
    std::string expected;  // empty: genuine
  } cases[] = {
      {"genuine", [](Entry&) {}, ""},
      {"signature with a line break and blanks around it", [](Entry& e) { e.signature = "  " + e.signature + "\n"; }, ""},
      {"upper-case digest verifies against the lower-case signed text",
       [](Entry& e) { e.sha256 = std::string(64, 'A'); }, ""},
      {"slug with a capital", [](Entry& e) { e.slug = "Tool"; }, "invalid entry"},
      {"slug too long", [](Entry& e) { e.slug = std::string(41, 'a'); }, "invalid entry"},
      {"version with a letter", [](Entry& e) { e.version = "1.0b"; }, "invalid entry"},
      {"version with a hyphen", [](Entry& e) { e.version = "1.0-rc1"; }, "invalid entry"},
      {"empty version", [](Entry& e) { e.version = ""; }, "invalid entry"},
      {"digest of 63 characters", [](Entry& e) { e.sha256 = std::string(63, 'a'); }, "invalid entry"},
      {"signature not Base64", [](Entry& e) { e.signature = "not base64!"; }, "invalid signature"},
      {"signature without padding", [](Entry& e) { e.signature.pop_back(); e.signature.pop_back(); },
       "invalid signature"},
      {"signature of 63 bytes", [](Entry& e) { e.signature = std::string(84, 'A'); }, "invalid signature"},
      {"another version than signed", [](Entry& e) { e.version = "9.9"; }, "signature mismatch"},
      {"another digest than signed", [](Entry& e) { e.sha256 = std::string(64, 'b'); }, "signature mismatch"},
      {"signed with another key",
       [](Entry& e) { e.signature = sign_with_test_catalog_key(store_entry_signed_text(e), /*other_key=*/true); },
       "signature mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Signed afresh for each case, so that one change cannot carry over into the next.
    Entry entry = signed_entry("tool", "1.0");
    c.change(entry);
    const Result<void> result = verify_store_entry(entry);
    // Success is mapped to the empty text, which is how the table marks a genuine entry.
    EXPECT_EQ(result.ok() ? std::string() : result.error(), c.expected);
  }
}

TEST(StoreEntryCheck, KeyErrors) {
  const Entry entry = signed_entry("tool", "1.0");
  // Four Base64 characters decode to three bytes, which is valid Base64 but too short for a key.
  EXPECT_EQ(verify_store_entry_with_key(entry, "AAAA").error(), "invalid key");
  EXPECT_FALSE(verify_store_entry_with_key(entry, "not a key").ok());
  // 32 bytes that are a point of small order: refused by the strict check.
  EXPECT_FALSE(verify_store_entry_with_key(entry, "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=").ok());
  // The same entry passes with the right key, so the refusals above are due to the keys and not to
  // the entry.
  EXPECT_TRUE(verify_store_entry_with_key(entry, kTestCatalogPublicKey).ok());
}

TEST(StoreEntryCheck, SignedText) {
  Entry entry = signed_entry("tool", "1.2");
  // Changing the digest leaves the old signature in place, which does not matter here: the signed
  // text is built from slug, version and digest, with the digest in lower case.
  entry.sha256 = "ABCdef" + std::string(58, '0');
  EXPECT_EQ(store_entry_signed_text(entry), "korvel-extension:tool:1.2:abcdef" + std::string(58, '0'));
}

TEST(CatalogFilter, FailingEntriesAreLeftOutInOrder) {
  std::vector<Entry> entries = {signed_entry("a", "1"), signed_entry("b", "1"), signed_entry("c", "1"),
                                signed_entry("d", "1")};
  // The two changes fail for different reasons: this one breaks the slug rule, the next leaves a
  // well-formed entry whose signature covers version 1 and not 2.
  entries[1].slug = "B";
  entries[2].version = "2";
  const auto kept = verified_store_entries(entries);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].slug, "a");
  EXPECT_EQ(kept[1].slug, "d");
}

TEST(CatalogChoice, NewestEntryOfASlugWins) {
  // The slugs are interleaved and the newest tool entry is neither first nor last, so taking the
  // first or the last match would give a wrong answer.
  const std::vector<Entry> catalog = {signed_entry("tool", "1.0"), signed_entry("other", "1.0"),
                                      signed_entry("tool", "2.0"), signed_entry("tool", "1.5"),
                                      signed_entry("other", "1.0.0")};
  EXPECT_EQ(newest_catalog_entry(catalog, "tool")->version, "2.0");
  // Versions 1.0 and 1.0.0 count as equal, and an equal version does not displace the entry found
  // earlier. The result points into the catalog, so the catalog has to outlive it.
  EXPECT_EQ(newest_catalog_entry(catalog, "other"), &catalog[1]) << "the first of equal versions";
  EXPECT_EQ(newest_catalog_entry(catalog, "none"), nullptr);
  const auto listed = newest_catalog_entries(catalog);
  ASSERT_EQ(listed.size(), 2u);
  // The list follows the first appearance of each slug, not the position of the winning entry:
  // tool is first seen at index 0, before other at 1, although its winner sits at index 2.
  EXPECT_EQ(listed[0], &catalog[2]);
  EXPECT_EQ(listed[1], &catalog[1]);
}

TEST(CatalogChoice, UpdatesSkipStagedAndEqualVersions) {
  const std::vector<Entry> catalog = {signed_entry("a", "1.0"), signed_entry("a", "2.0"), signed_entry("b", "1.0"),
                                      signed_entry("c", "3.0")};
  const std::vector<InstalledExtension> installed = {
      {"a", "A", "1.5", std::nullopt, "/a"}, {"b", "B", "1.0", std::nullopt, "/b"},
      {"c", "C", "1.0", std::nullopt, "/c"}, {"d", "D", "1.0", std::nullopt, "/d"}};
  // The second argument holds the staged slugs. Without it c would be reported too, since the
  // catalog has 3.0 over the installed 1.0.
  EXPECT_EQ(extensions_with_update(installed, {"c"}, catalog), std::vector<std::string>{"a"})
      << "a: 2.0 over 1.5 (even though 1.0 comes first); b equal; c staged; d not listed";
}

}  // namespace
}  // namespace kv::testing
