#include "import/import_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kv::import {
namespace {

// Closes a descriptor on every path out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Error system_error() { return make_error(std::strerror(errno)); }

// Opens `path` for reading when it is a regular file of at most `max_bytes`. O_NONBLOCK keeps
// the open itself from waiting on a FIFO; the type is then checked on the open descriptor, so
// a file swapped between a check and the open cannot slip through.
Result<int> open_regular(const std::string& path, uint64_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ENXIO) return make_error(kNotAFileError);
    return system_error();
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Error error = system_error();
    ::close(fd);
    return error;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return make_error(kNotAFileError);
  }
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return make_error(kTooLargeError);
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Reads up to `max_bytes` + 1 bytes in chunks, handing each to `sink`; a file that grew past
// the cap while being read is refused too.
template <class Sink>
Result<void> read_all(int fd, uint64_t max_bytes, Sink&& sink) {
  std::vector<char> buffer(1 << 16);
  uint64_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error();
    }
    if (n == 0) return ok_result();
    total += static_cast<uint64_t>(n);
    if (total > max_bytes) return make_error(kTooLargeError);
    Result<void> written = sink(buffer.data(), static_cast<size_t>(n));
    if (!written) return written;
  }
}

Result<void> write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error();
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return ok_result();
}

}  // namespace

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t regular_file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

Result<void> check_free_space(const std::string& folder, uint64_t bytes) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return ok_result();
  uint64_t available = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (available < kFreeSpaceReserveBytes || available - kFreeSpaceReserveBytes < bytes) {
    return make_error(kNoRoomError);
  }
  return ok_result();
}

Result<std::string> read_regular_file(const std::string& path, uint64_t max_bytes) {
  Result<int> opened = open_regular(path, max_bytes);
  if (!opened) return make_error(opened.error());
  Fd fd(*opened);
  std::string text;
  Result<void> read = read_all(fd.get(), max_bytes, [&](const char* data, size_t size) {
    text.append(data, size);
    return ok_result();
  });
  if (!read) return make_error(read.error());
  return text;
}

Result<void> copy_regular_file(const std::string& from, const std::string& to, uint64_t max_bytes) {
  Result<int> opened = open_regular(from, max_bytes);
  if (!opened) return make_error(opened.error());
  Fd in(*opened);
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return system_error();
  Result<void> copied = read_all(in.get(), max_bytes, [&](const char* data, size_t size) {
    return write_all(out.get(), data, size);
  });
  if (!copied) {
    ::unlink(to.c_str());
    return copied;
  }
  return ok_result();
}

}  // namespace kv::import
