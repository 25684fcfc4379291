/*
 * Retries a lock held by another process, but gives up at once when the lock itself fails.
 */
#include "main/app/profile_owner.h"

#include <chrono>
#include <thread>

namespace kv {

Result<ProfileLock> take_profile_lock(const std::string& local_folder, bool after_restart) {
  const int tries = after_restart ? 50 : 3;
  for (int attempt = 1;; ++attempt) {
    ProfileLock lock = ProfileLock::try_lock(local_folder);
    if (lock.locked()) return lock;
    if (lock.state() == ProfileLock::State::kFailed) return make_error(lock.error());
    // Leaves before a useless last sleep: 3 tries wait 400 ms in all, 50 tries 9.8 seconds.
    if (attempt == tries) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::string shown = local_folder.empty() ? std::string(".") : local_folder;
  return make_error("the profile " + shown + " is in use by a browser that does not answer");
}

}  // namespace kv
