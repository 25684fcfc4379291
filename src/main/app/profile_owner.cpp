/*
 * Locks the local folder first and the roaming one second, and gathers the results in one
 * ProfileOwnership. A lock in use is tried again after a pause; every other state ends the tries
 * at once. An error return destroys the locks gathered so far, so the caller gets both folders or
 * none.
 */
#include "main/app/profile_owner.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace kv {
namespace {

// An empty path stands for the current folder; stat would fail on the empty string.
std::string shown(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

bool same_folder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat first {}, second {};
  // Device and inode match through symbolic links too. A folder that does not exist yet makes this
  // false.
  return ::stat(shown(a).c_str(), &first) == 0 && ::stat(shown(b).c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The lock of one folder, tried until it is free or the tries are used up.
ProfileLock lock_folder(const std::string& folder, bool after_restart) {
  // The last try has no pause after it: 3 tries wait at most 400 ms, 50 tries 9.8 s.
  const int tries = after_restart ? 50 : 3;
  for (int attempt = 1;; ++attempt) {
    ProfileLock lock = ProfileLock::try_lock(folder);
    if (lock.state() != ProfileLock::State::kInUse || attempt == tries) return lock;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace

Result<ProfileOwnership> take_profile_locks(const ProfileFolders& folders, bool after_restart, bool owner_silent) {
  ProfileOwnership owned;
  const bool one_folder = same_folder(folders.local, folders.roaming);
  for (const bool local : {true, false}) {
    const std::string& folder = local ? folders.local : folders.roaming;
    // Checked once the local lock made its folder: a second lock on the same file would fail.
    if (!local && (one_folder || same_folder(folders.local, folders.roaming))) break;
    ProfileLock lock = lock_folder(folder, after_restart);
    switch (lock.state()) {
      case ProfileLock::State::kLocked:
        // A held lock can still report read-only, so a folder may stand in both lists.
        if (lock.read_only()) owned.read_only.push_back(folder);
        owned.locks.push_back(std::move(lock));
        break;
      case ProfileLock::State::kReadOnly:
        owned.read_only.push_back(folder);
        break;
      case ProfileLock::State::kFailed:
        return make_error(lock.error());
      case ProfileLock::State::kInUse:
        if (!local) {
          return make_error("the settings folder " + shown(folder) +
                            " is in use by another browser started with another local data folder");
        }
        if (owner_silent) return make_error("the profile " + shown(folder) + " is in use by a browser that does not answer");
        return make_error("the profile " + shown(folder) + " is in use by another browser started with another path to it");
    }
  }
  return owned;
}

}  // namespace kv
