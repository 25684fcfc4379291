// The whole-file write: temporary name, private folders and files, and failures that leave the
// old file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "store/profile_file.h"
#include "../support/temp_folder.h"

namespace kv {
namespace {

using testing::TempFolder;

mode_t mode_of(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(ProfileFile, TemporaryNameReplacesTheExtension) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {{"history.json", "history.tmp"}, {"a.b.json", "a.b.tmp"}, {"name", "name.tmp"}, {".hidden", ".hidden.tmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replace_extension(c.name, "tmp"), c.expected);
  }
  EXPECT_EQ(profile_path("", "x.json"), "x.json");
  EXPECT_EQ(profile_path("/a/", "x.json"), "/a/x.json");
  EXPECT_EQ(profile_path("/a", "x.json"), "/a/x.json");
}

TEST(ProfileFile, CreatesPrivateFoldersAndFiles) {
  TempFolder folder;
  ::mode_t old_mask = ::umask(0);  // the modes must not rely on the caller's mask
  Result<void> written = write_profile_file(folder.file("a/b/c"), "x.json", "[]");
  ::umask(old_mask);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(mode_of(folder.file("a")), 0700u);
  EXPECT_EQ(mode_of(folder.file("a/b")), 0700u);
  EXPECT_EQ(mode_of(folder.file("a/b/c")), 0700u);
  EXPECT_EQ(mode_of(folder.file("a/b/c/x.json")), 0600u);
  EXPECT_EQ(folder.read("a/b/c/x.json"), "[]");
  EXPECT_FALSE(folder.exists("a/b/c/x.tmp"));
  // An existing folder keeps its mode.
  ::chmod(folder.path().c_str(), 0755);
  ASSERT_TRUE(write_profile_file(folder.path(), "y.json", "{}").ok());
  EXPECT_EQ(mode_of(folder.path()), 0755u);
}

TEST(ProfileFile, ReplacesTheWholeFile) {
  TempFolder folder;
  ASSERT_TRUE(write_profile_file(folder.path(), "x.json", std::string(100000, 'a')).ok());
  ASSERT_TRUE(write_profile_file(folder.path(), "x.json", "short").ok());
  EXPECT_EQ(folder.read("x.json"), "short");
  ASSERT_TRUE(write_profile_file(folder.path(), "x.json", "").ok());
  EXPECT_EQ(folder.read("x.json"), "");
}

TEST(ProfileFile, FailuresLeaveTheOldFile) {
  TempFolder folder;
  folder.write("x.json", "old");
  std::filesystem::create_directory(folder.file("x.tmp"));
  EXPECT_FALSE(write_profile_file(folder.path(), "x.json", "new").ok());
  EXPECT_EQ(folder.read("x.json"), "old");
  // A target that cannot be replaced: the temporary file is not left behind.
  std::filesystem::remove(folder.file("x.tmp"));
  std::filesystem::create_directories(folder.file("dir.json/inner"));
  EXPECT_FALSE(write_profile_file(folder.path(), "dir.json", "new").ok());
  EXPECT_FALSE(folder.exists("dir.tmp"));
  // A folder that cannot be made, because a file holds its name.
  folder.write("file", "");
  EXPECT_FALSE(write_profile_file(folder.file("file/sub"), "x.json", "new").ok());
  EXPECT_FALSE(create_data_folder(folder.file("file")).ok());
}

TEST(ProfileFile, ReadTellsMissingFromUnreadable) {
  TempFolder folder;
  EXPECT_EQ(read_profile_file(folder.path(), "none.json").status, ProfileFileRead::Status::kMissing);
  std::filesystem::create_directory(folder.file("dir.json"));
  EXPECT_EQ(read_profile_file(folder.path(), "dir.json").status, ProfileFileRead::Status::kUnreadable);
  // A pipe in the file's place is refused at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo(folder.file("pipe.json").c_str(), 0600), 0);
  EXPECT_EQ(read_profile_file(folder.path(), "pipe.json").status, ProfileFileRead::Status::kUnreadable);
  folder.write("x.json", std::string("a\0b", 3));
  ProfileFileRead read = read_profile_file(folder.path(), "x.json");
  EXPECT_EQ(read.status, ProfileFileRead::Status::kRead);
  EXPECT_EQ(read.text, std::string("a\0b", 3));
}

}  // namespace
}  // namespace kv
