// Runs part of a test as an ordinary user. Root writes into and deletes from folders whose modes
// forbid it, so a test of a refused write cannot make its failure as root: there the body runs in
// a forked child that first hands the test's folder to "nobody" and becomes "nobody" itself. Its
// EXPECT lines report as usual; the child's verdict comes back as its exit code.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace kv::testing {

inline constexpr uid_t kNobody = 65534;

// Runs `body` with the rights of an ordinary user and returns true when it passed. As root,
// `folder` and everything in it first become nobody's; then `body` runs in a child as nobody.
// Otherwise `body` runs here. The child ends with _exit, so nothing of the parent's (the test
// folder's owner object included) is torn down twice.
inline bool run_unprivileged(const std::string& folder, const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return !::testing::Test::HasFailure();
  }
  namespace fs = std::filesystem;
  if (::chown(folder.c_str(), kNobody, kNobody) != 0) return false;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  }
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 90) << "could not become nobody";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kv::testing
