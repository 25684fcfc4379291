#include "store/leftover_saves.h"

#include "store/profile_file.h"

namespace kv {

void remove_leftover_saves(const std::string& local_folder, const std::string& roaming_folder) {
  // settings.json lives in the roaming folder, the rest in the local one; with --profile the two
  // are one folder, and a name that cannot be there matches nothing.
  for (const std::string* folder : {&local_folder, &roaming_folder}) {
    remove_leftover_temporary_files(
        *folder, {"settings.json", "history.json", "bookmarks.json", "downloads.json", "session.json"});
    if (local_folder == roaming_folder) break;
  }
}

}  // namespace kv
