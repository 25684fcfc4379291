// Runs the real browser executable as a child process with its output captured, for the
// end-to-end tests. The waits are bounded only so that a hung browser fails the test instead of
// blocking the suite.
#pragma once

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../support/temp_folder.h"

extern char** environ;

namespace kv::e2e {

using kv::testing::TempFolder;

class BrowserProcess {
 public:
  explicit BrowserProcess(const std::vector<std::string>& args) : BrowserProcess(args, {}) {}

  // `environment`: "NAME=value" entries that replace or extend the test's own environment.
  BrowserProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    std::vector<std::string> env_text = merged_environment(environment);
    std::vector<char*> envp;
    for (auto& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> argv_text{KV_BROWSER};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, KV_BROWSER, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~BrowserProcess() {
    if (pid_ > 0 && !exit_code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Waits for the process to end, reading its output meanwhile; none when it had not ended
  // within `limit` (it is then killed).
  std::optional<int> wait(std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (out_ >= 0 || err_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
      drain(fds[0], out_, stdout_);
      drain(fds[1], err_, stderr_);
    }
    int status = 0;
    if (out_ >= 0 || err_ >= 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      exit_code_ = -1;
      return std::nullopt;
    }
    waitpid(pid_, &status, 0);
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exit_code_;
  }

  // Ends a browser that is still running.
  void terminate() {
    if (pid_ > 0 && !exit_code_) {
      kill(pid_, SIGTERM);
      (void)wait(std::chrono::seconds(10));
    }
  }

  const std::string& stdout_text() const { return stdout_; }
  const std::string& stderr_text() const { return stderr_; }

 private:
  static std::vector<std::string> merged_environment(const std::vector<std::string>& changes) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) merged.emplace_back(*entry);
    for (const std::string& change : changes) {
      const std::string name = change.substr(0, change.find('=') + 1);
      std::erase_if(merged, [&](const std::string& entry) { return entry.rfind(name, 0) == 0; });
      merged.push_back(change);
    }
    // The catalog fetch and update checks of a test that names no server of its own go to a
    // closed loopback port, never to the built-in server.
    const auto names_server = [](const std::string& entry) { return entry.rfind("KORVEL_UPDATE_URL=", 0) == 0; };
    if (std::none_of(merged.begin(), merged.end(), names_server)) merged.push_back("KORVEL_UPDATE_URL=http://127.0.0.1:9");
    return merged;
  }

  static void drain(const pollfd& fd, int& handle, std::string& into) {
    if (handle < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) return;
    char buffer[4096];
    const ssize_t n = read(handle, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
    } else {
      close(handle);
      handle = -1;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::optional<int> exit_code_;
  std::string stdout_;
  std::string stderr_;
};

}  // namespace kv::e2e
