// The whole-file write: temporary names, private folders and files, failures that leave the
// old file and say so, links planted in the folder, and the start-up removal of leftovers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "store/leftover_saves.h"
#include "store/profile_file.h"
#include "../support/file_size_limit.h"
#include "../support/stderr_capture.h"
#include "../support/temp_folder.h"

namespace kv {
namespace {

using testing::FileSizeLimit;
using testing::TempFolder;

// Runs the profile file functions on real files in temporary folders, then reads back the
// contents, modes and folder entries they leave. Entries are sorted because directory order is
// unspecified, so expected lists must be sorted too; a stray temporary file shows up as an extra
// name. Failures are provoked with a file size limit, names held by folders or files, and a child
// process without write permission. The umask and the switch for profile writes belong to the
// whole process, so the tests that change them put them back for the tests that follow.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // The mask drops the file type bits, so 0100600 compares as 0600, but keeps setuid, setgid and
  // sticky. A path that cannot be read gives 0, because the struct starts zeroed.
  return info.st_mode & 07777;
}

// Only the last extension goes, so "a.b.json" keeps "a.b". A dot at the very start does not begin
// an extension, so ".hidden" gains one instead of being replaced.
TEST(ProfileFile, TemporaryNameReplacesTheExtension) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {{"history.json", "history.tmp"}, {"a.b.json", "a.b.tmp"}, {"name", "name.tmp"}, {".hidden", ".hidden.tmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replace_extension(c.name, "tmp"), c.expected);
  }
  // An empty folder adds no slash, which would otherwise turn a relative name into one under the
  // root.
  EXPECT_EQ(profile_path("", "x.json"), "x.json");
  EXPECT_EQ(profile_path("/a/", "x.json"), "/a/x.json");
  EXPECT_EQ(profile_path("/a", "x.json"), "/a/x.json");
}

TEST(ProfileFile, CreatesPrivateFoldersAndFiles) {
  TempFolder folder;
  ::mode_t old_mask = ::umask(0);  // the modes must not rely on the caller's mask
  // None of the three levels exists yet, so this one call makes them all. With the mask at 0, any
  // extra permission bit asked for would show in the modes below.
  Result<void> written = write_profile_file(folder.file("a/b/c"), "x.json", "[]");
  ::umask(old_mask);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(mode_of(folder.file("a")), 0700u);
  EXPECT_EQ(mode_of(folder.file("a/b")), 0700u);
  EXPECT_EQ(mode_of(folder.file("a/b/c")), 0700u);
  EXPECT_EQ(mode_of(folder.file("a/b/c/x.json")), 0600u);
  EXPECT_EQ(folder.read("a/b/c/x.json"), "[]");
  EXPECT_EQ(entries_of(folder.file("a/b/c")), std::vector<std::string>{"x.json"}) << "no temporary file stays";
  // An existing folder keeps its mode.
  ::chmod(folder.path().c_str(), 0755);
  ASSERT_TRUE(write_profile_file(folder.path(), "y.json", "{}").ok());
  EXPECT_EQ(mode_of(folder.path()), 0755u);
}

TEST(ProfileFile, ReplacesTheWholeFile) {
  TempFolder folder;
  // The long text comes first: writing "short" over it in place without truncating would leave
  // 99995 old bytes behind it.
  ASSERT_TRUE(write_profile_file(folder.path(), "x.json", std::string(100000, 'a')).ok());
  ASSERT_TRUE(write_profile_file(folder.path(), "x.json", "short").ok());
  EXPECT_EQ(folder.read("x.json"), "short");
  ASSERT_TRUE(write_profile_file(folder.path(), "x.json", "").ok());
  EXPECT_EQ(folder.read("x.json"), "");
}

TEST(ProfileFile, FailuresLeaveTheOldFile) {
  TempFolder folder;
  folder.write("x.json", "old");
  {
    FileSizeLimit full_disk;
    Result<void> written = write_profile_file(folder.path(), "x.json", "new");
    ASSERT_FALSE(written.ok());
    // "File too large" is the system's text for EFBIG, the error of a write past the process's
    // file size limit.
    EXPECT_EQ(written.error(), "cannot save " + folder.file("x.json") + ": File too large");
  }
  EXPECT_EQ(folder.read("x.json"), "old");
  EXPECT_EQ(entries_of(folder.path()), std::vector<std::string>{"x.json"}) << "the temporary file is removed";
  // A target that cannot be replaced: the temporary file is not left behind.
  std::filesystem::create_directories(folder.file("dir.json/inner"));
  // The target is a folder with an entry in it, so a regular file cannot be renamed over it.
  EXPECT_FALSE(write_profile_file(folder.path(), "dir.json", "new").ok());
  EXPECT_EQ(entries_of(folder.path()), (std::vector<std::string>{"dir.json", "x.json"}));
  // A folder that cannot be made, because a file holds its name.
  folder.write("file", "");
  EXPECT_FALSE(write_profile_file(folder.file("file/sub"), "x.json", "new").ok());
  // The path exists here but is no folder, so existing is not enough to succeed.
  EXPECT_FALSE(create_data_folder(folder.file("file")).ok());
}

TEST(ProfileFile, TemporaryNamesAreFreshAndRecognised) {
  // The set drops duplicates, so a single repeated name would bring its size below 100.
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string name = temporary_name("history.json");
    ASSERT_TRUE(is_temporary_name_of(name, "history.json")) << name;
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 100u) << "two writers never share a temporary file";
  // Apart from the fixed name, an entry needs the same stem, exactly 16 lower-case hexadecimal
  // digits and ".tmp" at the end. "0123456789abcde" has 15 digits and is refused.
  struct Case {
    const char* entry;
    bool temporary;
  } cases[] = {
      {"history.tmp", true},                    // the fixed name of earlier versions
      {"history.0123456789abcdef.tmp", true},
      {"history.0123456789ABCDEF.tmp", false},  // only lower-case digits are made
      {"history.0123456789abcde.tmp", false},
      {"history.0123456789abcdef.tmp.x", false},
      {"history.json", false},
      {"history.bad", false},
      {"historyx.tmp", false},
      {"bookmarks.0123456789abcdef.tmp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(is_temporary_name_of(c.entry, "history.json"), c.temporary);
  }
}

// Regression: a link planted as the fixed temporary name made a save overwrite what it pointed to.
TEST(ProfileFile, PlantedLinksDoNotRedirectTheWrite) {
  TempFolder folder;
  folder.write("victim", "precious");
  // Both names can be guessed from the target's name. A save that opened either one for writing
  // would follow the link and change the victim.
  for (const char* planted : {"settings.tmp", "settings.json.tmp"}) {
    std::filesystem::create_symlink(folder.file("victim"), folder.file(planted));
  }
  ASSERT_TRUE(write_profile_file(folder.path(), "settings.json", "{}").ok());
  // The second save finds settings.json already there, and its different text shows that it took
  // effect.
  ASSERT_TRUE(write_profile_file(folder.path(), "settings.json", "{ }").ok());
  EXPECT_EQ(folder.read("victim"), "precious");
  EXPECT_EQ(folder.read("settings.json"), "{ }");
  // is_symlink looks at the entry itself, so this also catches a planted link that was moved into
  // the target's place.
  EXPECT_FALSE(std::filesystem::is_symlink(folder.file("settings.json")));
  // A link in the target's place is replaced, not followed.
  std::filesystem::create_symlink(folder.file("victim"), folder.file("session.json"));
  ASSERT_TRUE(write_profile_file(folder.path(), "session.json", "[]").ok());
  EXPECT_EQ(folder.read("victim"), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(folder.file("session.json")));
}

TEST(ProfileFile, FailedSaveWritesOneLineToStandardError) {
  TempFolder folder;
  folder.write("x.json", "old");
  testing::StderrCapture captured;
  {
    FileSizeLimit full_disk;
    EXPECT_FALSE(save_profile_file(folder.path(), "x.json", std::string("new")).ok());
  }
  // The text arrives as an error instead of a string. Its message becomes the reason in the
  // output, and y.json is never created.
  EXPECT_FALSE(save_profile_file(folder.path(), "y.json", Result<std::string>(make_error("text is not valid UTF-8"))).ok());
  EXPECT_TRUE(save_profile_file(folder.path(), "z.json", std::string("fine")).ok());
  // The exact comparison also proves that the successful save of z.json printed nothing.
  EXPECT_EQ(captured.take(),
            "Korvel Browser: cannot save " + folder.file("x.json") + ": File too large\n"
            "Korvel Browser: cannot save " + folder.file("y.json") + ": text is not valid UTF-8\n");
  EXPECT_EQ(folder.read("x.json"), "old");
  EXPECT_FALSE(folder.exists("y.json"));
}

// A folder the user may not write to (root writes anywhere, so the save runs as "nobody").
TEST(ProfileFile, ReadOnlyFolderFailsWithTheSystemsReason) {
  TempFolder folder;
  folder.write("x.json", "old");
  ::chmod(folder.file("x.json").c_str(), 0644);
  ::chmod(folder.path().c_str(), 0555);
  // The pipe carries the child's standard error back to the parent, which compares it after the
  // child has ended.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on each path, so it never runs the parent's remaining checks,
  // destructors or exit handlers.
  if (child == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    // The group is dropped before the user, since after setuid the process may no longer change
    // its group. Status 3 keeps a failure here apart from the save's own result, 0 or 1.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::_exit(save_profile_file(folder.path(), "x.json", std::string("new")).ok() ? 1 : 0);
  }
  ::close(pipe_fds[1]);
  std::string output;
  char buffer[512];
  // The parent has closed its write end, so read returns 0 once the child is gone. Reading before
  // waitpid keeps the child from blocking on a full pipe.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(folder.path().c_str(), 0700);
  // The folder is writable again by now, before any check that can end the test early, so its
  // contents can be deleted.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not drop privileges";
  // The child's status is inverted: 0 means the save failed as expected, 1 that it went through.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must fail";
  EXPECT_EQ(output, "Korvel Browser: cannot save " + folder.file("x.json") + ": Permission denied\n");
  EXPECT_EQ(folder.read("x.json"), "old");
}

TEST(ProfileFile, NothingIsWrittenWhileWritesAreOff) {
  TempFolder folder;
  set_profile_writes_enabled(false);
  // Starts as true, as for a file that was refused on loading. It must stay true, because no copy
  // of the damaged file was made.
  bool rejected = true;
  folder.write("x.json", "damaged");
  // A save that is switched off reports success, so callers see no error although nothing reached
  // the disk.
  EXPECT_TRUE(save_profile_file(folder.path(), "x.json", std::string("new"), &rejected).ok());
  set_profile_writes_enabled(true);
  EXPECT_EQ(folder.read("x.json"), "damaged");
  EXPECT_EQ(entries_of(folder.path()), std::vector<std::string>{"x.json"}) << "no .bad copy either";
  EXPECT_TRUE(rejected);
}

TEST(ProfileFile, LeftoversOfKilledSavesAreRemovedAtStartUp) {
  TempFolder local;
  TempFolder roaming;
  local.write("victim", "precious");
  // The first four are leftovers and go. The others stay: a real file, a stem that is no profile
  // file, a number with 4 digits instead of 16, and a name that does not end in ".tmp".
  for (const char* name : {"history.tmp", "session.0123456789abcdef.tmp", "bookmarks.fedcba9876543210.tmp",
                           "downloads.tmp", "history.json", "notes.tmp", "history.0123.tmp", "history.tmp.keep"}) {
    local.write(name, "x");
  }
  // The link has a leftover's name, so the link is removed while the file it points to keeps its
  // text.
  std::filesystem::create_symlink(local.file("victim"), local.file("history.aaaaaaaaaaaaaaaa.tmp"));
  std::filesystem::create_directory(local.file("session.tmp"));  // a folder is nobody's save
  roaming.write("settings.1111111111111111.tmp", "x");
  roaming.write("settings.json", "{}");
  remove_leftover_saves(local.path(), roaming.path());
  // Of eleven entries, five go: the four leftovers and the link.
  EXPECT_EQ(entries_of(local.path()),
            (std::vector<std::string>{"history.0123.tmp", "history.json", "history.tmp.keep", "notes.tmp", "session.tmp",
                                      "victim"}));
  EXPECT_EQ(local.read("victim"), "precious");
  EXPECT_EQ(entries_of(roaming.path()), std::vector<std::string>{"settings.json"});
  // One folder for both (--profile): settings leftovers there go too.
  local.write("settings.tmp", "x");
  // The same folder is passed in both roles, so the names looked for in each apply to it.
  remove_leftover_saves(local.path(), local.path());
  EXPECT_FALSE(local.exists("settings.tmp"));
}

TEST(ProfileFile, ReadTellsMissingFromUnreadable) {
  TempFolder folder;
  // A missing file has its own status, so a caller can tell a first start from a file that is
  // there but cannot be read.
  EXPECT_EQ(read_profile_file(folder.path(), "none.json").status, ProfileFileRead::Status::kMissing);
  std::filesystem::create_directory(folder.file("dir.json"));
  EXPECT_EQ(read_profile_file(folder.path(), "dir.json").status, ProfileFileRead::Status::kUnreadable);
  // A pipe in the file's place is refused at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo(folder.file("pipe.json").c_str(), 0600), 0);
  EXPECT_EQ(read_profile_file(folder.path(), "pipe.json").status, ProfileFileRead::Status::kUnreadable);
  // The explicit length keeps the zero byte and what follows; built from the literal alone, the
  // string would end after "a". The read must return all three bytes.
  folder.write("x.json", std::string("a\0b", 3));
  ProfileFileRead read = read_profile_file(folder.path(), "x.json");
  EXPECT_EQ(read.status, ProfileFileRead::Status::kRead);
  EXPECT_EQ(read.text, std::string("a\0b", 3));
}

}  // namespace
}  // namespace kv
