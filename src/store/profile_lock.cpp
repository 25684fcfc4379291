/*
 * Turns an exclusive flock on a file in the data folder into an object: the open descriptor is the
 * lock, and closing it lets go. try_lock begins with an object in the failed state and hands it
 * the descriptor only after flock succeeds, so an early return carries an error text and nothing
 * to close.
 */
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
    : state_(other.state_), fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {
  // The descriptor has moved away, so the source must stop answering true from locked().
  other.state_ = State::kFailed;
}

ProfileLock& ProfileLock::operator=(ProfileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    state_ = std::exchange(other.state_, State::kFailed);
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
    // EWOULDBLOCK means that another open of the file holds the lock, even one made by this same
    // process. State and text are taken from errno before close, which may change it.
    lock.state_ = errno == EWOULDBLOCK ? State::kInUse : State::kFailed;
    lock.error_ = "cannot lock " + path + ": " + std::strerror(errno);
    ::close(fd);
    return lock;
  }
  lock.fd_ = fd;
  lock.state_ = State::kLocked;
  return lock;
}

}  // namespace kv
