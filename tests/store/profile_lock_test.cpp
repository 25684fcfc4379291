// The profile lock: one holder at a time, released with its holder (also when that process is
// killed), not inherited by started processes, and never taken through a planted link.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "store/profile_lock.h"
#include "../support/temp_folder.h"

extern char** environ;

namespace kv {
namespace {

using testing::TempFolder;

TEST(ProfileLock, OneHolderAtATime) {
  TempFolder folder;
  const std::string profile = folder.file("new/profile");
  ProfileLock first = ProfileLock::try_lock(profile);
  ASSERT_TRUE(first.locked()) << first.error();
  EXPECT_TRUE(std::filesystem::is_directory(profile)) << "the folder is made for the lock";
  ProfileLock second = ProfileLock::try_lock(profile);
  EXPECT_EQ(second.state(), ProfileLock::State::kInUse);
  EXPECT_FALSE(second.error().empty());
  // The lock file carries nothing: a holder is known by the lock alone.
  EXPECT_EQ(std::filesystem::file_size(profile + "/profile.lock"), 0u);
  ProfileLock moved = std::move(first);
  EXPECT_EQ(ProfileLock::try_lock(profile).state(), ProfileLock::State::kInUse) << "moving keeps the lock";
  moved = ProfileLock();
  EXPECT_TRUE(ProfileLock::try_lock(profile).locked());
}

TEST(ProfileLock, DiesWithAKilledHolder) {
  TempFolder folder;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ProfileLock lock = ProfileLock::try_lock(folder.path());
    char byte = lock.locked() ? 'y' : 'n';
    (void)::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_EQ(ProfileLock::try_lock(folder.path()).state(), ProfileLock::State::kInUse);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(ProfileLock::try_lock(folder.path()).locked()) << "no stale lock after a crash";
}

// A relaunch starts the new browser before the old one ends; the new one must get the lock.
TEST(ProfileLock, NotInheritedByStartedProcesses) {
  TempFolder folder;
  auto lock = std::make_unique<ProfileLock>(ProfileLock::try_lock(folder.path()));
  ASSERT_TRUE(lock->locked());
  pid_t child = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
  lock.reset();
  EXPECT_TRUE(ProfileLock::try_lock(folder.path()).locked());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(ProfileLock, PlantedLinkIsRefused) {
  TempFolder folder;
  folder.write("victim", "precious");
  std::filesystem::create_symlink(folder.file("victim"), folder.file("profile.lock"));
  ProfileLock lock = ProfileLock::try_lock(folder.path());
  EXPECT_EQ(lock.state(), ProfileLock::State::kFailed);
  EXPECT_NE(lock.error().find("profile.lock"), std::string::npos) << lock.error();
  EXPECT_EQ(folder.read("victim"), "precious");
  // A folder that cannot be made fails with its reason.
  folder.write("file", "");
  EXPECT_EQ(ProfileLock::try_lock(folder.file("file/sub")).state(), ProfileLock::State::kFailed);
}

}  // namespace
}  // namespace kv
