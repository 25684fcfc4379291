// Unpacking packages the tests make: safe names, refused entries, the count and size limits,
// checksum errors, and the manifest check afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "../support/temp_folder.h"
#include "extensions/package/package_install.h"
#include "extensions/package/package_unpack.h"
#include "extensions/package/zip_entry_name.h"
#include "zip_fixture.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;

// Runs the package unpacker on archives written on the spot with libzip, and tries the entry name
// check on its own. The fixture keeps the archive and the output folder side by side in one
// temporary folder; its unpack helper writes the items, extracts them and returns the result,
// which outcome() flattens to "ok" or the error text. A second unpack in the same test rewrites
// the archive and reuses the same target, so later checks see the last package. Tests of a damaged
// or missing archive call the unpacker directly, and the manifest check reads the folder that an
// unpack left behind.
class UnpackTest : public ::testing::Test {
 protected:
  std::string zip() const { return temp_.file("package.zip"); }
  std::string target() const { return temp_.file("out"); }
  // A failed make_zip is recorded by EXPECT_TRUE but does not stop the test, so look at that
  // failure first when the unpack result is also wrong.
  Result<void> unpack(const std::vector<ZipItem>& items, const UnpackLimits& limits = {}) {
    EXPECT_TRUE(make_zip(zip(), items));
    return unpack_extension_package(zip(), target(), limits);
  }
  // symlink_status does not follow links, so even a link whose target is missing counts as
  // present.
  bool has(const std::string& relative) const { return fs::exists(fs::symlink_status(target() + "/" + relative)); }

  TempFolder temp_;
};

std::string outcome(const Result<void>& r) { return r.ok() ? "ok" : r.error(); }

// Dot segments are resolved before the verdict: "a/../b" drops "a" and leaves "b", while "a/.."
// leaves no part at all and is unsafe. The name with a NUL is built with an explicit length of 3,
// since a plain literal would end after "a".
TEST(ZipEntryName, SafeAndUnsafeNames) {
  struct Case {
    std::string name;
    std::string expected;  // parts joined by "|", "(folder)" appended, or "unsafe"
  } cases[] = {
      {"manifest.json", "manifest.json"},
      {"a/b/c.js", "a|b|c.js"},
      {"a\\b.js", "a|b.js"},
      {"./a//b", "a|b"},
      {"a/../b", "b"},
      {"dir/", "dir(folder)"},
      {"dir\\", "dir(folder)"},
      {"../x", "unsafe"},
      {"a/../../x", "unsafe"},
      {"..\\x", "unsafe"},
      {"/etc/passwd", "unsafe"},
      {"\\root", "unsafe"},
      {"C:x", "unsafe"},
      {"a/b:stream", "unsafe"},
      {std::string("a\0b", 3), "unsafe"},
      {"a/..", "unsafe"},
      {"", "unsafe"},
  };
  for (const Case& c : cases) {
    const auto path = safe_zip_entry_path(c.name);
    std::string got = "unsafe";
    if (path) {
      got.clear();
      // The separator goes in only once something is there, so "a/b/c.js" gives "a|b|c.js" with no
      // leading bar.
      for (const std::string& part : path->parts) got += (got.empty() ? "" : "|") + part;
      if (path->folder) got += "(folder)";
    } else {
      EXPECT_EQ(path.error(), "unsafe path");
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(UnpackTest, AWellFormedPackageUnpacksWithTheProgramsOwnModes) {
  std::vector<ZipItem> items = manifest_package("1.0");
  // 0100777 is a regular file with all permission bits set; make_zip puts it in the upper 16 bits
  // of the external attributes.
  items.push_back({"bin/tool.sh", "#!/bin/sh\n", ZIP_CM_STORE, 0100777});
  items.push_back({"a\\b.txt", "backslash"});
  ASSERT_EQ(outcome(unpack(items)), "ok");
  EXPECT_TRUE(has("manifest.json"));
  EXPECT_TRUE(has("popup/popup.html"));
  EXPECT_TRUE(has("a/b.txt"));
  struct stat st {};
  ASSERT_EQ(::stat((target() + "/bin/tool.sh").c_str(), &st), 0);
  // 0111 masks the execute bits of owner, group and others.
  EXPECT_EQ(st.st_mode & 0111, 0u) << "a stored executable mode is not applied";
  EXPECT_TRUE(check_package_manifest(target(), "1.0").ok());
}

TEST_F(UnpackTest, AnExistingTargetIsReplaced) {
  fs::create_directories(target() + "/old");
  ASSERT_EQ(outcome(unpack(manifest_package("1.0"))), "ok");
  EXPECT_FALSE(has("old"));
}

// The bad entry comes last, after a valid manifest package, so the refusal can only come from that
// entry.
TEST_F(UnpackTest, RefusedEntries) {
  struct Case {
    const char* name;
    ZipItem item;
    std::string expected;
  } cases[] = {
      {"climbing name", {"../evil.js", "x"}, "unsafe path"},
      {"absolute name", {"/tmp/evil.js", "x"}, "unsafe path"},
      {"drive name", {"C:\\evil.js", "x"}, "unsafe path"},
      {"symbolic link", {"link", "/etc/passwd", ZIP_CM_STORE, 0120777}, "unsafe entry"},
      {"encrypted entry", {"secret.js", "x", ZIP_CM_DEFLATE, std::nullopt, true}, "Password required to decrypt file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZipItem> items = manifest_package("1.0");
    items.push_back(c.item);
    EXPECT_EQ(outcome(unpack(items)), c.expected);
    // "../evil.js" would climb out of the target into the temporary folder, which is why the file
    // is looked for there.
    EXPECT_FALSE(fs::exists(temp_.path() + "/evil.js"));
    EXPECT_FALSE(fs::exists("/tmp/evil.js"));
  }
}

TEST_F(UnpackTest, OnlyStoredAndDeflateEntries) {
  // The second argument asks whether libzip can compress with the method, which is what make_zip
  // needs.
  if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) GTEST_SKIP() << "this libzip cannot write bzip2";
  std::vector<ZipItem> items = manifest_package("1.0");
  items.push_back({"big.txt", std::string(1000, 'x'), ZIP_CM_BZIP2});
  EXPECT_EQ(outcome(unpack(items)), "unsupported compression method");
}

TEST_F(UnpackTest, CodePage437NamesAreConverted) {
  std::vector<ZipItem> items = manifest_package("1.0");
  // Byte 0x82 is é in code page 437, which is C3 A9 in UTF-8.
  items.push_back({"caf\x82.txt", "x", ZIP_CM_STORE, std::nullopt, false, /*raw_name=*/true});
  ASSERT_EQ(outcome(unpack(items)), "ok");
  EXPECT_TRUE(has("caf\xC3\xA9.txt"));
}

TEST_F(UnpackTest, EntryCountLimit) {
  std::vector<ZipItem> items(20'001, ZipItem{});
  // The names differ because make_zip adds without the overwrite flag, and libzip refuses a
  // duplicate name.
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = {"f" + std::to_string(i), "", ZIP_CM_STORE};
  EXPECT_EQ(outcome(unpack(items)), "too many files");
  EXPECT_FALSE(fs::exists(target())) << "refused before anything is written";
  items.resize(3);
  // f0 to f2 unpack although none is a manifest: that check is a separate call.
  EXPECT_EQ(outcome(unpack(items, {3, kMaxUnpackedBytes})), "ok") << "exactly the limit";
}

TEST_F(UnpackTest, ByteLimitCountsWhatIsWritten) {
  // Deflate makes the archive small; the limit counts the unpacked bytes.
  const std::vector<ZipItem> exact = {{"a", std::string(60, 'a')}, {"b", std::string(40, 'b')}};
  EXPECT_EQ(outcome(unpack(exact, {kMaxPackageEntries, 100})), "ok");
  // 60 + 41 = 101 bytes, one over the limit; the sum runs across entries, as neither exceeds 100
  // alone.
  const std::vector<ZipItem> over = {{"a", std::string(60, 'a')}, {"b", std::string(41, 'b')}};
  EXPECT_EQ(outcome(unpack(over, {kMaxPackageEntries, 100})), "package too large");
}

TEST_F(UnpackTest, ChecksumErrorShowsWhenTheEntryIsRead) {
  const std::string marker = "CRC-PROTECTED-CONTENT-0123456789";
  // Stored, not deflated, so the marker stands in the file byte for byte and can be found.
  ASSERT_TRUE(make_zip(zip(), {{"manifest.json", marker, ZIP_CM_STORE}}));
  std::string bytes = temp_.read("package.zip");
  const std::size_t at = bytes.find(marker);
  ASSERT_NE(at, std::string::npos);
  // Flips one bit of the "-" after "CRC"; the length and headers stay valid and only the checksum
  // disagrees.
  bytes[at + 3] ^= 0x01;
  temp_.write("package.zip", bytes);
  EXPECT_FALSE(unpack_extension_package(zip(), target()).ok());
}

TEST_F(UnpackTest, NotAnArchive) {
  temp_.write("package.zip", "this is not a zip archive");
  EXPECT_FALSE(unpack_extension_package(zip(), target()).ok());
  EXPECT_FALSE(unpack_extension_package(temp_.file("missing.zip"), target()).ok());
}

TEST_F(UnpackTest, ManifestCheck) {
  ASSERT_EQ(outcome(unpack(manifest_package("1.0"))), "ok");
  EXPECT_EQ(outcome(check_package_manifest(target(), "1.0")), "ok");
  EXPECT_EQ(outcome(check_package_manifest(target(), "1.0.0")), "manifest mismatch") << "byte for byte";
  // This unpack replaces the target, so the first manifest is gone; a missing manifest gives the
  // same error as a wrong version.
  ASSERT_EQ(outcome(unpack({{"readme.txt", "no manifest"}})), "ok");
  EXPECT_EQ(outcome(check_package_manifest(target(), "1.0")), "manifest mismatch");
}

}  // namespace
}  // namespace kv::testing
