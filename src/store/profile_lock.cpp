#include "store/profile_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

#include "store/profile_file.h"

namespace kv {
namespace {

// Whether the file system that holds `folder`, or its nearest existing parent, is mounted
// read-only.
bool on_read_only_file_system(const std::string& folder) {
  std::string path = folder.empty() ? std::string(".") : folder;
  for (;;) {
    struct statvfs file_system {};
    if (::statvfs(path.c_str(), &file_system) == 0) return (file_system.f_flag & ST_RDONLY) != 0;
    if (errno != ENOENT || path == "." || path == "/") return false;
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
      path = ".";
    } else if (slash == 0) {
      path = "/";
    } else {
      path.resize(slash);
    }
  }
}

}  // namespace

ProfileLock::~ProfileLock() {
  if (fd_ >= 0) ::close(fd_);
}

ProfileLock::ProfileLock(ProfileLock&& other) noexcept
    : state_(other.state_),
      read_only_(other.read_only_),
      fd_(std::exchange(other.fd_, -1)),
      error_(std::move(other.error_)) {
  other.state_ = State::kFailed;
}

ProfileLock& ProfileLock::operator=(ProfileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    state_ = std::exchange(other.state_, State::kFailed);
    read_only_ = other.read_only_;
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

ProfileLock ProfileLock::try_lock(const std::string& folder) {
  ProfileLock lock;
  const std::string path = profile_path(folder, kProfileLockFile);
  if (Result<void> made = create_data_folder(folder); !made) {
    if (on_read_only_file_system(folder)) lock.state_ = State::kReadOnly;
    lock.error_ = made.error();
    return lock;
  }
  // Read-only suffices for flock; a link planted in the lock file's place is refused.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    lock.error_ = "cannot open " + path + ": " + std::strerror(errno);
    if (on_read_only_file_system(folder)) lock.state_ = State::kReadOnly;
    return lock;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    lock.state_ = errno == EWOULDBLOCK ? State::kInUse : State::kFailed;
    lock.error_ = "cannot lock " + path + ": " + std::strerror(errno);
    ::close(fd);
    return lock;
  }
  lock.fd_ = fd;
  lock.state_ = State::kLocked;
  // A lock file left from a writable time: the lock is held all the same, so that no browser
  // reaching the folder through a writable path starts writing it meanwhile.
  struct statvfs file_system {};
  lock.read_only_ = ::fstatvfs(fd, &file_system) == 0 && (file_system.f_flag & ST_RDONLY) != 0;
  return lock;
}

}  // namespace kv
