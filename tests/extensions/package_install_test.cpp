// The install pipeline and the catalog fetch against a loopback server: the address rule on the
// first address and on every redirect, the stated size, the digest, the status, the manifest
// check, and that a failed install leaves nothing behind.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <filesystem>
#include <functional>

#include "../support/temp_folder.h"
#include "../support/test_catalog_signer.h"
#include "../support/test_http_server.h"
#include "extensions/catalog/catalog_fetch.h"
#include "extensions/catalog/store_entry_check.h"
#include "extensions/package/package_install.h"
#include "zip_fixture.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;

// Gives the digest as lower-case hexadecimal, 64 characters for the 32 bytes of SHA-256.
std::string sha256_of(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    constexpr char kDigits[] = "0123456789abcdef";
    // The high four bits come first, so the byte 0x3A becomes "3a".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

std::string zip_bytes(const std::vector<ZipItem>& items) {
  TempFolder folder;
  // This has to be an EXPECT: a failed ASSERT returns without a value, which does not compile in a
  // function that returns a string.
  EXPECT_TRUE(make_zip(folder.file("p.zip"), items));
  return folder.read("p.zip");
}

Entry signed_entry(const std::string& slug, const std::string& version, const std::string& url,
                   const std::string& package) {
  Entry entry;
  entry.slug = slug;
  entry.name = slug;
  entry.version = version;
  entry.url = url;
  // Digest and size are those of the actual bytes, so an entry from here passes all comparisons
  // until a test changes it.
  entry.sha256 = sha256_of(package);
  entry.size = package.size();
  entry.signature = sign_with_test_catalog_key(store_entry_signed_text(entry));
  return entry;
}

// Needed after changing the version or the digest, which the signature covers. Size and address
// are not part of the signed text, so tests can change them without signing again.
void resign(Entry& entry) { entry.signature = sign_with_test_catalog_key(store_entry_signed_text(entry)); }

// Serves one genuine package from a local server and installs it into an empty temporary folder.
// Tests change the entry or the route and compare the outcome, given as "ok" or the error text.
class PackageInstall : public ::testing::Test {
 protected:
  PackageInstall() : folder_(extensions_folder(temp_.path())), package_(zip_bytes(manifest_package("1.0"))) {
    server_.set("/tool.zip", HttpRoute::with_body(package_));
  }
  Entry tool() const { return signed_entry("tool", "1.0", server_.url("/tool.zip"), package_); }
  std::string outcome(const Entry& entry) const {
    const Result<void> r = install_store_package(entry, folder_);
    return r.ok() ? "ok" : r.error();
  }
  // After every failure: no package file, no unpacked folder of any name.
  void expect_nothing_left() const {
    const std::string staging = extension_staging_path(folder_);
    // A refusal may come before the staging folder is made, so a missing folder passes as well as
    // an empty one.
    if (fs::exists(staging)) EXPECT_TRUE(fs::is_empty(staging));
  }

  // Declared before folder_, whose path is derived from it during construction.
  TempFolder temp_;
  ExtensionsFolder folder_;
  TestHttpServer server_;
  std::string package_;
};

TEST_F(PackageInstall, AGenuinePackageEndsUpStagedUnderItsSlug) {
  ASSERT_EQ(outcome(tool()), "ok");
  // Installing ends in the staging folder. Moving the extension into place is a separate step that
  // this call does not take.
  EXPECT_TRUE(fs::exists(staged_extension_path(folder_, "tool") + "/manifest.json"));
  EXPECT_TRUE(fs::exists(staged_extension_path(folder_, "tool") + "/popup/popup.html"));
  EXPECT_FALSE(fs::exists(package_part_path(folder_, "tool")));
  EXPECT_FALSE(fs::exists(unpacking_path(folder_, "tool")));
  // Stops the test if the server saw no request, because the next line reads the first one.
  ASSERT_FALSE(server_.requests().empty());
  EXPECT_EQ(server_.requests()[0].header("user-agent"), "Korvel-Browser/0.1.5 (linux; x86_64)");
}

// A stated size of 0 means unknown. The limit is 150 * 1,048,576 = 157,286,400 bytes, and one more
// is refused on the statement alone, since the served package is far smaller. The version case is
// signed again, so it passes the signature and fails on the manifest, which says 1.0; the tampered
// one is not, so it fails on the signature.
TEST_F(PackageInstall, SizeAndDigestRules) {
  struct Case {
    const char* name;
    std::function<void(Entry&)> change;
    std::string expected;
  } cases[] = {
      {"unknown size skips the comparison", [](Entry& e) { e.size = 0; }, "ok"},
      {"upper-case digest", [](Entry& e) { for (char& c : e.sha256) c = static_cast<char>(std::toupper(c)); resign(e); }, "ok"},
      {"stated size differs", [](Entry& e) { e.size += 1; }, "size mismatch"},
      {"digest differs", [](Entry& e) { e.sha256 = std::string(64, '0'); resign(e); }, "checksum mismatch"},
      {"stated size over the limit", [](Entry& e) { e.size = 157'286'401; }, "package too large"},
      {"version the manifest does not state", [](Entry& e) { e.version = "2.0"; resign(e); }, "manifest mismatch"},
      {"tampered signature", [](Entry& e) { e.version = "1.1"; }, "signature mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A staged folder from an earlier successful case would otherwise make expect_nothing_left
    // fail in a later one.
    fs::remove_all(folder_.path);
    Entry entry = tool();
    c.change(entry);
    EXPECT_EQ(outcome(entry), c.expected);
    if (c.expected != "ok") expect_nothing_left();
  }
}

TEST_F(PackageInstall, AddressRule) {
  server_.set("/redirect-ok", HttpRoute::redirect("/tool.zip"));
  // Leads to the same port and path on another loopback address, so what differs from the accepted
  // redirect is the host.
  server_.set("/redirect-out", HttpRoute::redirect("http://127.0.0.2:" + std::to_string(server_.port()) + "/tool.zip"));
  server_.set("/redirect-ftp", HttpRoute::redirect("ftp://127.0.0.1/tool.zip"));
  const std::string port = std::to_string(server_.port());
  struct Case {
    std::string url;
    std::string expected;
  } cases[] = {
      {"http://localhost:" + port + "/tool.zip", "ok"},
      {server_.url("/redirect-ok"), "ok"},
      {server_.url("/redirect-out"), "insecure download"},
      {server_.url("/redirect-ftp"), "insecure download"},
      {"http://127.0.0.2:" + port + "/tool.zip", "insecure download"},
      {"http://example.test/tool.zip", "insecure download"},
      {"ftp://127.0.0.1/tool.zip", "insecure download"},
      {server_.url("/missing.zip"), "HTTP 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    fs::remove_all(folder_.path);
    Entry entry = tool();
    // No new signature is needed, because the address is not in the signed text.
    entry.url = c.url;
    EXPECT_EQ(outcome(entry), c.expected);
    if (c.expected != "ok") expect_nothing_left();
  }
}

// The address a package comes from is the one the address rule read: with a backslash before a
// user-info "@" (a slash to the URL parser), the package is fetched from 127.0.0.1, never from
// the other host another reading sees, on the first address and on a redirect hop alike.
TEST_F(PackageInstall, OneReadingOfThePackageAddress) {
  TestHttpServer other("127.0.0.2");
  other.set("/tool.zip", HttpRoute::with_body(package_));
  const std::string tricky =
      "http://127.0.0.1:" + std::to_string(server_.port()) + "\\@127.0.0.2:" + std::to_string(other.port()) + "/tool.zip";
  server_.set("/@127.0.0.2:" + std::to_string(other.port()) + "/tool.zip", HttpRoute::with_body(package_));
  server_.set("/hop", HttpRoute::redirect(tricky));
  for (const std::string& url : {tricky, server_.url("/hop")}) {
    SCOPED_TRACE(url);
    fs::remove_all(folder_.path);
    Entry entry = tool();
    entry.url = url;
    EXPECT_EQ(outcome(entry), "ok");
  }
  EXPECT_TRUE(other.requests().empty());
}

TEST_F(PackageInstall, UnsafeArchivesLeaveNothingBehind) {
  std::vector<ZipItem> items = manifest_package("1.0");
  // Everything else about this package is in order, and its entry is signed over the real bytes,
  // so the member leading out of the folder is the one reason for refusal.
  items.push_back({"../escape.js", "x"});
  const std::string evil = zip_bytes(items);
  server_.set("/evil.zip", HttpRoute::with_body(evil));
  EXPECT_EQ(outcome(signed_entry("tool", "1.0", server_.url("/evil.zip"), evil)), "unsafe path");
  // Unpacking happens in a folder inside staging, so a member one level up would land in staging
  // itself, which has to be empty. The checks below look one level higher still, in the Extensions
  // folder.
  expect_nothing_left();
  EXPECT_FALSE(fs::exists(folder_.path + "/escape.js"));
  EXPECT_FALSE(fs::exists(extension_staging_path(folder_) + "/../escape.js"));
}

TEST_F(PackageInstall, AnUpdateReplacesAnOlderStagedFolder) {
  ASSERT_EQ(outcome(tool()), "ok");
  const std::string newer = zip_bytes(manifest_package("2.0"));
  server_.set("/tool2.zip", HttpRoute::with_body(newer));
  // The second install finds the staged folder of the first under the same slug and must replace
  // it instead of failing.
  ASSERT_EQ(outcome(signed_entry("tool", "2.0", server_.url("/tool2.zip"), newer)), "ok");
  EXPECT_NE(temp_.read("Extensions/.staging/tool/manifest.json").find("2.0"), std::string::npos);
}

// Writes the entries as a catalog document. The extra text goes after the list's closing bracket
// and so has to start with a comma; values are inserted without escaping.
std::string catalog_of(const std::vector<Entry>& entries, const std::string& extra = "") {
  std::string text = R"({"extensions":[)";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (i) text += ",";
    text += R"({"slug":")" + e.slug + R"(","name":")" + e.name + R"(","version":")" + e.version + R"(","url":")" +
            e.url + R"(","sha256":")" + e.sha256 + R"(","signature":")" + e.signature + R"(","size":)" +
            std::to_string(e.size) + "}";
  }
  return text + "]" + extra + "}";
}

TEST_F(PackageInstall, CatalogFetch) {
  // Changing the slug after signing leaves a well-formed entry with a signature made for tool. It
  // is dropped from the result without failing the fetch.
  Entry tampered = tool();
  tampered.slug = "other";
  server_.set("/api/extensions", HttpRoute::with_body(catalog_of({tool(), tampered})));
  const auto fetched = fetch_store_catalog(server_.origin());
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  ASSERT_EQ(fetched->size(), 1u) << "the entry whose signature does not cover it is left out";
  EXPECT_EQ((*fetched)[0].slug, "tool");

  // Each route spoils one thing. The error status comes with a good catalog, so the status alone
  // has to refuse it. The padding is 4 * 1,048,576 = 4,194,304 bytes by itself, so the surrounding
  // text takes the body over the limit; a further member is otherwise skipped by the reader, which
  // leaves the size as the cause.
  struct Case {
    const char* name;
    HttpRoute route;
  } failing[] = {
      {"no content", HttpRoute::with_body("").with_status(204)},
      {"server error", HttpRoute::with_body(catalog_of({tool()})).with_status(500)},
      {"bare array", HttpRoute::with_body("[]")},
      {"over 4 MiB", HttpRoute::with_body(catalog_of({tool()}, R"(,"pad":")" + std::string(4'194'304, 'x') + "\""))},
  };
  // The loop variable is not const because the route is moved out of the table into the server.
  for (Case& c : failing) {
    SCOPED_TRACE(c.name);
    server_.set("/api/extensions", std::move(c.route));
    EXPECT_FALSE(fetch_store_catalog(server_.origin()).ok());
  }
  // A catalog without entries is a success with an empty list, and callers can tell it from a
  // failed fetch.
  server_.set("/api/extensions", HttpRoute::with_body(R"({"extensions":[]})"));
  const auto empty = fetch_store_catalog(server_.origin());
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace kv::testing
