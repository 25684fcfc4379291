// Collects what the process writes to standard error while it lives, through a pipe (so that a
// limit on regular files, as FileSizeLimit sets, does not stop it). For short outputs: the pipe
// holds what is written until take() reads it.
#pragma once

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kv::testing {

class StderrCapture {
 public:
  StderrCapture() {
    if (::pipe(fds_) != 0) return;
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fds_[1], STDERR_FILENO);
  }
  ~StderrCapture() {
    restore();
    if (fds_[0] >= 0) ::close(fds_[0]);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything written so far; standard error is its own again afterwards.
  std::string take() {
    restore();
    std::string out;
    char buffer[4096];
    for (ssize_t n; fds_[0] >= 0 && (n = ::read(fds_[0], buffer, sizeof buffer)) > 0;) {
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  void restore() {
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
    if (fds_[1] >= 0) {
      ::close(fds_[1]);
      fds_[1] = -1;
    }
  }

  int fds_[2] = {-1, -1};
  int saved_ = -1;
};

}  // namespace kv::testing
