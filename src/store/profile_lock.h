// One writer per profile: the browser that runs on a data folder holds an exclusive advisory
// lock on "profile.lock" in it for its whole life. The kernel drops the lock with the process,
// so a crash never leaves a stale lock behind. Taken on the main thread before any profile file
// is read; the lock file itself is never written.
#pragma once

#include <string>

namespace kv {

inline constexpr char kProfileLockFile[] = "profile.lock";

class ProfileLock {
 public:
  enum class State {
    kLocked,    // this process holds the lock
    kInUse,     // another process holds it
    kFailed,    // the lock file could not be opened or locked (`error` says why)
    kReadOnly,  // no lock file can be made: the folder is on a read-only file system, so no
                // browser can write it
  };

  ProfileLock() = default;
  ~ProfileLock();
  ProfileLock(ProfileLock&& other) noexcept;
  ProfileLock& operator=(ProfileLock&& other) noexcept;
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

  // Creates `folder` when missing (mode 0700) and tries once, without waiting, to lock its
  // lock file. The descriptor is not inherited by started processes, so a relaunched browser
  // does not keep its predecessor's lock.
  static ProfileLock try_lock(const std::string& folder);

  State state() const { return state_; }
  bool locked() const { return state_ == State::kLocked; }
  // Locked, but the folder's file system is mounted read-only: nothing can be saved there.
  bool read_only() const { return read_only_; }
  const std::string& error() const { return error_; }

 private:
  State state_ = State::kFailed;
  bool read_only_ = false;
  int fd_ = -1;
  std::string error_;
};

}  // namespace kv
