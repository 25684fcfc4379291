/*
 * Starts the given program as a child with its standard output on a pipe, collects that output
 * under one time limit and one size bound, then reaps the child and checks its exit status and
 * text. An answer counts only if every stage succeeds; otherwise the result is none.
 */
#include "update/executable_version.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace kv {

namespace {

constexpr std::chrono::milliseconds kVersionRunLimit{5'000};
// Counts raw output, so it leaves room for white space around the at most 40 characters accepted
// after trimming.
constexpr std::size_t kMaxVersionOutput = 64;

bool is_version_text(const std::string& text) {
  if (text.empty() || text.size() > 40) return false;
  for (char c : text) {
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                         c == '-' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

// Reads what the child writes until it closes its end, the output passes the bound, or the
// time is up; false on the last two.
bool read_bounded(int fd, std::string& out) {
  // One deadline spans all reads: each poll waits only for the time left, so output trickling in
  // cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + kVersionRunLimit;
  // The extra byte lets a single read reveal excess: 65 bytes received exceed 64 and fail.
  char buffer[kMaxVersionOutput + 1];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watch{fd, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > kMaxVersionOutput) return false;
  }
}

}  // namespace

std::optional<std::string> read_executable_version(const std::string& path) {
  int pipe_fds[2];
  // Close-on-exec keeps the raw pipe ends out of the child; the duplicate on its standard output
  // stays open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = path;
  std::string flag = kVersionFlag;
  char* argv[] = {program.data(), flag.data(), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string output;
  // End of file can arrive only because the parent's own write end is already closed.
  const bool complete = read_bounded(pipe_fds[0], output);
  ::close(pipe_fds[0]);
  // Killing comes before the wait, which could otherwise block on a child still running.
  if (!complete) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  const std::size_t start = output.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return std::nullopt;
  // For "\n1.4.2\n", start is 1 and the last kept index 5, giving length 5.
  output = output.substr(start, output.find_last_not_of(" \t\r\n") - start + 1);
  if (!is_version_text(output)) return std::nullopt;
  return output;
}

}  // namespace kv
