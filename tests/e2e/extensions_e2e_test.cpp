// The extension store in a real start of a browser that trusts the tests' catalog key: the
// start-up housekeeping runs on a pre-seeded Extensions folder, and of the queued extensions the
// genuine one is fetched, verified, installed and put in place, while a tampered package and an
// entry whose signature does not cover it install nothing.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../extensions/zip_fixture.h"
#include "../support/temp_folder.h"
#include "../support/test_catalog_signer.h"
#include "browser_process.h"
#include "local_http_server.h"

namespace kv::e2e {
namespace {

namespace fs = std::filesystem;
using kv::testing::make_zip;
using kv::testing::manifest_package;

// Writes each byte of the digest as two lower-case hex digits, high half first: 0x3f becomes "3f",
// so a SHA-256 gives 64 characters.
std::string sha256_of(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

// The zip takes a detour through a temporary file because make_zip writes to a path, while the
// server and the digest need the bytes.
std::string package(const std::string& version) {
  TempFolder folder;
  EXPECT_TRUE(make_zip(folder.file("p.zip"), manifest_package(version)));
  return folder.read("p.zip");
}

// A catalog entry of `bytes`, signed over `signed_version`.
std::string entry_json(const std::string& slug, const std::string& version, const std::string& url,
                       const std::string& bytes, const std::string& signed_version) {
  // The digest is of the bytes passed in, which need not be those the server sends; the tampered
  // case relies on that.
  const std::string digest = sha256_of(bytes);
  // The signature covers slug, version and digest, not name or url. With a `signed_version` other
  // than `version` it is a genuine signature over a different message.
  const std::string signature =
      kv::testing::sign_with_test_catalog_key("korvel-extension:" + slug + ":" + signed_version + ":" + digest);
  // The values are pasted in without JSON escaping, so none may contain a quote or a backslash.
  return R"({"slug":")" + slug + R"(","name":")" + slug + R"(","version":")" + version + R"(","url":")" + url +
         R"(","sha256":")" + digest + R"(","signature":")" + signature + "\"}";
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text, so a search in it fails the expectation
// instead of throwing.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool eventually(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < give_up) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // One last look, for a condition that came true during the final sleep.
  return done();
}

TEST(ExtensionsEndToEnd, QueuedInstallsAndStartUpHousekeeping) {
  const std::string good = package("1.0");
  std::string bad = package("1.0");
  const std::string signed_bytes = bad;
  // Flipping one bit keeps the length, so the size cannot give the change away, only the digest
  // can.
  bad[bad.size() / 2] ^= 0x01;  // tampered after signing
  // /evil.zip serves the intact good package, which leaves the signature as the only ground for
  // refusing that entry.
  LocalHttpServer server({{"/good.zip", {"application/zip", good}}, {"/bad.zip", {"application/zip", bad}},
                          {"/evil.zip", {"application/zip", good}}});
  const std::string catalog =
      R"({"extensions":[)" + entry_json("good", "1.0", server.url("/good.zip"), good, "1.0") + "," +
      entry_json("bad", "1.0", server.url("/bad.zip"), signed_bytes, "1.0") + "," +
      entry_json("evil", "1.0", server.url("/evil.zip"), good, "0.9") + "]}";
  // The catalog needs its own server: it contains the package addresses, whose port is known only
  // once the first server exists.
  LocalHttpServer api({{"/api/extensions", {"application/json", catalog}}});

  TempFolder profile;
  const fs::path ext = fs::path(profile.path()) / "Extensions";
  write(ext / ".queue", "good\nbad\nevil");
  write(ext / "old/manifest.json", R"({"version":"1"})");
  // The CRLF ending checks that the name is still matched to the folder "old".
  write(ext / ".removed", "old\r\n");
  write(ext / "upd/manifest.json", R"({"version":"1.0"})");
  write(ext / ".staging/upd/manifest.json", R"({"version":"2.0"})");
  // The manifest is complete, so only the folder's name marks this unpack as unfinished.
  write(ext / ".staging/crashed.unpacking/manifest.json", R"({"version":"1.0"})");
  write(ext / ".staging/left.zip.part", "partial");

  const std::string base = "http://127.0.0.1:" + std::to_string(api.port());
  BrowserProcess browser({"--profile=" + profile.path()}, {"KORVEL_UPDATE_URL=" + base});
  ASSERT_TRUE(browser.started());
  const bool installed = eventually([&] { return fs::exists(ext / "good/manifest.json"); });
  ASSERT_TRUE(installed) << browser.stderr_text();
  // Once this request is seen, the missing "bad" folder below cannot merely mean that its turn had
  // not come.
  ASSERT_TRUE(server.wait_for_count("/bad.zip", 1, std::chrono::seconds(60)));
  // A missing folder sets `ec` and counts as not done: .staging must exist and be empty, with the
  // seeded leftovers gone too.
  EXPECT_TRUE(eventually([&] {
    std::error_code ec;
    return fs::is_empty(ext / ".staging", ec) && !ec;
  })) << "every attempt cleans up";
  // The process has ended when this returns, so the files checked below no longer change.
  browser.terminate();

  EXPECT_NE(read(ext / "good/manifest.json").find("\"1.0\""), std::string::npos);
  EXPECT_FALSE(fs::exists(ext / "bad")) << "a tampered package is refused";
  EXPECT_FALSE(fs::exists(ext / "evil")) << "an entry whose signature does not cover it is refused";
  // With no time to wait, this only looks at requests already received; the ended browser can send
  // no more.
  EXPECT_FALSE(server.wait_for_count("/evil.zip", 1, std::chrono::seconds(0))) << "and never fetched";
  EXPECT_FALSE(fs::exists(ext / ".queue"));
  EXPECT_FALSE(fs::exists(ext / "old"));
  EXPECT_FALSE(fs::exists(ext / ".removed"));
  EXPECT_NE(read(ext / "upd/manifest.json").find("2.0"), std::string::npos) << "the staged update is in place";
  EXPECT_FALSE(fs::exists(ext / "crashed")) << "an unfinished unpack is never installed";
}

}  // namespace
}  // namespace kv::e2e
