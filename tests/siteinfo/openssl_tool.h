// Runs the `openssl` command-line tool: the tests compare the probe's answers with what the tool
// prints, and serve their certificates with `openssl s_server`.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kv::testing {

// A child process whose standard output the test reads; standard input and error are /dev/null.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The next line of its output without the line break; nullopt at the end of the output.
  std::optional<std::string> read_line() {
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    if (line.empty()) return std::nullopt;
    return line;
  }
  // The rest of the output, after the process ended.
  std::string read_all() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return text;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// True when the openssl tool can be run here.
inline bool openssl_tool_available() {
  ChildProcess probe({"openssl", "version"});
  return probe.started() && probe.read_all().starts_with("OpenSSL");
}

// The tool's standard output for `args` (the program name first).
inline std::string openssl_output(std::vector<std::string> args) {
  ChildProcess child(std::move(args));
  return child.read_all();
}

// `openssl s_server` on 127.0.0.1 with a port of the system's choosing, serving one certificate
// (and the chain file's certificates after it) to each connection in turn until destroyed.
class TlsTestServer {
 public:
  // `accept` is the loopback address to listen on with port 0 ("127.0.0.1:0" or "[::1]:0").
  TlsTestServer(const std::string& cert_file, const std::string& key_file, std::vector<std::string> more = {},
                const std::string& accept = "127.0.0.1:0") {
    std::vector<std::string> args = {"openssl", "s_server", "-accept", accept, "-cert", cert_file,
                                     "-key", key_file, "-www"};
    args.insert(args.end(), more.begin(), more.end());
    process_ = std::make_unique<ChildProcess>(std::move(args));
    // It prints "ACCEPT 127.0.0.1:<port>" (or "ACCEPT [::1]:<port>") once it listens.
    while (auto line = process_->read_line()) {
      if (line->starts_with("ACCEPT ")) {
        port_ = static_cast<uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
        break;
      }
    }
  }
  // 0 when the server did not start.
  uint16_t port() const { return port_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  uint16_t port_ = 0;
};

}  // namespace kv::testing
