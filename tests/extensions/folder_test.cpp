// The Extensions folder: the slug rule, the list files, the scan, activation, uninstall and the
// start-up housekeeping, on folders the tests lay out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/temp_folder.h"
#include "../support/unprivileged.h"
#include "extensions/folder/extension_paths.h"
#include "extensions/folder/extension_scan.h"
#include "extensions/folder/housekeeping.h"
#include "extensions/folder/list_files.h"
#include "extensions/slug.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets an Extensions folder of its own inside a temporary folder. The helpers take paths
// relative to the Extensions folder, so ".staging/tool" reaches a staged copy in the same way as
// "tool" reaches the installed one.
class ExtensionsFolderTest : public ::testing::Test {
 protected:
  ExtensionsFolderTest() : folder_(extensions_folder(temp_.path())) { fs::create_directories(folder_.path); }

  std::string path(const std::string& relative) const { return folder_.path + "/" + relative; }
  void write(const std::string& relative, const std::string& text) const {
    // Parent folders are made first, because opening a file for writing does not create them.
    fs::create_directories(fs::path(path(relative)).parent_path());
    std::ofstream(path(relative), std::ios::binary) << text;
  }
  std::string read(const std::string& relative) const { return temp_.read("Extensions/" + relative); }
  // The status of the entry itself is asked for, without following links, so a link whose target
  // is gone still counts as existing.
  bool exists(const std::string& relative) const { return fs::exists(fs::symlink_status(path(relative))); }
  void make_extension(const std::string& relative, const std::string& version = "1.0") const {
    write(relative + "/manifest.json", R"({"name":"N","version":")" + version + R"("})");
  }

  // Has to be declared before folder_: members are initialised in order of declaration, and the
  // constructor builds folder_ from this path.
  TempFolder temp_;
  ExtensionsFolder folder_;
};

// The length limit lies between 40 and 41 characters. Refusing dots also keeps names such as
// .staging from being taken for an extension.
TEST(SlugRule, Cases) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"a", true}, {"dark-reader", true}, {"x1-2", true}, {std::string(40, 'a'), true},
      {"", false}, {std::string(41, 'a'), false}, {"Dark", false}, {".staging", false},
      {"a.b", false}, {"a_b", false}, {"a b", false}, {"é", false}, {"a/b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_slug(c.text), c.valid) << c.text;
}

// Reading the queue leaves it: it was deleted before anything in it was installed, so a kill
// during those installs lost the choice. Slugs leave it one by one, and the file with the last.
TEST_F(ExtensionsFolderTest, QueueKeepsTrimmedValidSlugsUntilEachIsTakenOff) {
  write(".queue", "alpha\nBad\n\n  beta  \r\nalpha");
  EXPECT_EQ(read_install_queue(folder_), (std::vector<std::string>{"alpha", "beta", "alpha"}));
  EXPECT_EQ(read_install_queue(folder_), (std::vector<std::string>{"alpha", "beta", "alpha"}));
  remove_from_install_queue(folder_, "gamma");
  EXPECT_EQ(read(".queue"), "alpha\nBad\n\n  beta  \r\nalpha") << "a slug it does not list changes nothing";
  remove_from_install_queue(folder_, "alpha");
  EXPECT_EQ(read(".queue"), "beta");
  remove_from_install_queue(folder_, "beta");
  EXPECT_FALSE(exists(".queue"));
  EXPECT_TRUE(read_install_queue(folder_).empty()) << "a missing queue is empty";
  write(".queue", "Bad\n");
  remove_from_install_queue(folder_, "alpha");
  EXPECT_FALSE(exists(".queue")) << "no valid slug left";
}

TEST_F(ExtensionsFolderTest, WriteQueueJoinsValidSlugsWithoutFinalLineBreak) {
  write_install_queue(folder_, {"one", "Two", "three", "one"});
  EXPECT_EQ(read(".queue"), "one\nthree\none");
  TempFolder other;
  const ExtensionsFolder fresh = extensions_folder(other.path());
  write_install_queue(fresh, {"Bad", ""});
  EXPECT_FALSE(fs::exists(fresh.path)) << "only invalid slugs: nothing written, no folder made";
}

TEST_F(ExtensionsFolderTest, ScanListsValidFoldersWithManifestsSortedBySlug) {
  make_extension("zeta", "2.0");
  make_extension("alpha");
  make_extension("Capital");
  write("no-manifest/readme.txt", "x");
  write("number-version/manifest.json", R"({"version":3})");
  make_extension(".staging/staged");
  write("a-file", "not a folder");
  fs::create_directory_symlink(path("zeta"), path("linked"));
  // Left out are Capital for its slug, no-manifest, number-version because its version is not a
  // text, the .staging folder and the plain file.
  const auto list = list_installed_extensions(folder_);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].slug, "alpha");
  EXPECT_EQ(list[1].slug, "linked") << "a link to a folder counts as a folder";
  EXPECT_EQ(list[2].slug, "zeta");
  EXPECT_EQ(list[2].version, "2.0");
  EXPECT_EQ(list[2].path, path("zeta"));
  TempFolder empty;
  // Working out the paths does not create the folder, so this scans one that does not exist and
  // expects an empty list instead of an error.
  EXPECT_TRUE(list_installed_extensions(extensions_folder(empty.path())).empty());
}

TEST_F(ExtensionsFolderTest, PendingRemovalsDeleteFoldersAndTheListGoes) {
  make_extension("one");
  make_extension("two");
  make_extension("keep");
  // Neither Bad, which is no slug, nor gone, which has no folder, may keep the list alive. The
  // carriage returns must not become part of the slugs.
  write(".removed", "one\r\ntwo\r\nBad\ngone\n");
  extensions_startup_housekeeping(folder_);
  EXPECT_FALSE(exists("one"));
  EXPECT_FALSE(exists("two"));
  EXPECT_TRUE(exists("keep"));
  EXPECT_FALSE(exists(".removed"));
}

TEST_F(ExtensionsFolderTest, LockedPendingRemovalIsKeptOnALineOfItsOwn) {
  make_extension("locked");
  write("locked/sub/file", "x");
  write(".removed", "gone\nlocked");
  // Root deletes from read-only folders: the lock is made and met as an ordinary user.
  EXPECT_TRUE(run_unprivileged(temp_.path(), [&] {
    fs::permissions(path("locked/sub"), fs::perms::owner_read | fs::perms::owner_exec);
    extensions_startup_housekeeping(folder_);
    EXPECT_TRUE(exists("locked"));
    EXPECT_EQ(read(".removed"), "locked\n");
    record_pending_removal(folder_, "other");
    record_pending_removal(folder_, "locked");
    EXPECT_EQ(read(".removed"), "locked\nother\n");
    fs::permissions(path("locked/sub"), fs::perms::owner_all);
  }));
  EXPECT_EQ(read(".removed"), "locked\nother\n");
}

TEST_F(ExtensionsFolderTest, StagedUpdatesMoveIntoPlaceAndEverythingElseInStagingGoes) {
  make_extension("tool", "1.0");
  make_extension(".staging/tool", "2.0");
  make_extension(".staging/fresh", "1.0");
  write(".staging/tool.zip.part", "partial download");
  // What a crash during unpacking leaves: a half-written folder under its temporary name.
  make_extension(".staging/other.unpacking", "9.9");
  make_extension(".staging/Capital", "1.0");
  write(".staging/stray", "x");
  // The link has a valid slug as its name and leads to a folder with a manifest, so nothing but
  // its being a link speaks against moving it into place.
  fs::create_directory_symlink(path("tool"), path(".staging/linked"));
  extensions_startup_housekeeping(folder_);
  const auto list = list_installed_extensions(folder_);
  ASSERT_EQ(list.size(), 2u);
  // An extension with no installed copy is moved into place as well, not just updates of existing
  // ones.
  EXPECT_EQ(list[0].slug, "fresh");
  EXPECT_EQ(list[1].slug, "tool");
  EXPECT_EQ(list[1].version, "2.0") << "the staged update replaced the installed folder";
  // The staging folder itself remains and is merely emptied.
  EXPECT_TRUE(fs::is_empty(path(".staging")));
  EXPECT_FALSE(exists("other")) << "an unfinished unpack is never installed";
  EXPECT_TRUE(exists("tool/manifest.json")) << "the link's deletion did not follow it";
}

TEST_F(ExtensionsFolderTest, ActivationReplacesTheInstalledFolder) {
  make_extension("tool", "1.0");
  make_extension(".staging/tool", "2.0");
  const auto installed = activate_staged_extension(folder_, "tool");
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(*installed, path("tool"));
  EXPECT_NE(read("tool/manifest.json").find("2.0"), std::string::npos);
  EXPECT_FALSE(exists(".staging/tool"));
  // A name breaking the slug rule is refused with an error of its own, although .staging/tool was
  // there under a similar name. A valid slug with nothing staged fails as well.
  const auto refused = activate_staged_extension(folder_, "Tool");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "invalid extension");
  EXPECT_FALSE(activate_staged_extension(folder_, "missing").ok());
}

TEST_F(ExtensionsFolderTest, RemovalDeletesStagedAndInstalledButNotThePackageFile) {
  make_extension("tool");
  make_extension(".staging/tool");
  write(".staging/tool.zip.part", "x");
  remove_extension_folders(folder_, "tool");
  EXPECT_FALSE(exists("tool"));
  EXPECT_FALSE(exists(".staging/tool"));
  EXPECT_TRUE(exists(".staging/tool.zip.part"));
  // Both folders could be deleted at once, so nothing is put off to the next start through the
  // pending list.
  EXPECT_FALSE(exists(".removed"));
}

}  // namespace
}  // namespace kv::testing
