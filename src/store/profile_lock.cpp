#include "store/profile_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "store/profile_file.h"

namespace kv {

ProfileLock::~ProfileLock() {
  if (fd_ >= 0) ::close(fd_);
}

ProfileLock::ProfileLock(ProfileLock&& other) noexcept
    : status_(other.status_), fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {
  other.status_ = Status::kFailed;
}

ProfileLock& ProfileLock::operator=(ProfileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    status_ = std::exchange(other.status_, Status::kFailed);
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

ProfileLock ProfileLock::try_lock(const std::string& folder) {
  ProfileLock lock;
  const std::string path = profile_path(folder, kProfileLockFile);
  if (Result<void> made = create_data_folder(folder); !made) {
    lock.error_ = made.error();
    return lock;
  }
  // Read-only suffices for flock; a link planted in the lock file's place is refused.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    lock.error_ = "cannot open " + path + ": " + std::strerror(errno);
    return lock;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    lock.status_ = errno == EWOULDBLOCK ? Status::kInUse : Status::kFailed;
    lock.error_ = "cannot lock " + path + ": " + std::strerror(errno);
    ::close(fd);
    return lock;
  }
  lock.fd_ = fd;
  lock.status_ = Status::kLocked;
  return lock;
}

}  // namespace kv
