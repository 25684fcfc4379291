// One writer per profile: after the single-instance handshake, the browser that is to run on the
// local data folder takes the profile lock and keeps it for its whole life; then, as the only
// writer, it removes what saves cut short left behind. Main thread, before create_app.
#pragma once

#include <string>

#include "base/result.h"
#include "store/profile_lock.h"

namespace kv {

// Tries to lock the profile: 50 times 200 ms apart after a relaunch (the old process may still
// be ending), else 3 times. An error names the folder: held by a browser that did not answer,
// or the lock file's own failure.
Result<ProfileLock> take_profile_lock(const std::string& local_folder, bool after_restart);

}  // namespace kv
