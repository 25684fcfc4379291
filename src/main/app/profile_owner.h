// One writer per profile: after the single-instance handshake, the browser that is to run takes
// the profile lock of every folder it writes (the local data folder, and the roaming one that
// holds settings.json when it is another folder) and keeps them for its whole life; then, as the
// only writer, it removes what saves cut short left behind. Main thread, before create_app.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "store/profile_lock.h"

namespace kv {

struct ProfileOwnership {
  std::vector<ProfileLock> locks;
  // Folders on a read-only file system: no browser can write them, so none needs a lock, and
  // this one saves nothing there.
  std::vector<std::string> read_only;
};

struct ProfileFolders {
  std::string local;
  std::string roaming;
};

// Locks both folders (one when they are the same folder, by any path): 50 times 200 ms apart
// after a relaunch (the old process may still be ending), else 3 times each. An error names the
// folder and who holds it: a browser that did not answer the handshake (`owner_silent`), another
// browser that reached the folder through another path (it answered on a port of its own), or
// the lock file's own failure.
Result<ProfileOwnership> take_profile_locks(const ProfileFolders& folders, bool after_restart, bool owner_silent);

}  // namespace kv
