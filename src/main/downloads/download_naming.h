// Choosing where a download is saved: a clean, unique file name in the tab's downloads folder.
// Naming never fails and never picks a path that exists or that another running download of this
// process has reserved.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kv {

// Paths chosen for downloads still running, shared by every tab's download callbacks so that
// two downloads started close together never get the same name. Used on the loop thread; the
// mutex only guards against a future caller on another thread.
class DownloadReservations {
 public:
  bool is_reserved(const std::string& path) const;
  void reserve(uint64_t key, const std::string& path);
  void release(uint64_t key);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, std::string> paths_;
};

// The path a download is saved under: `folder` joined with a name taken from the suggested path,
// else from the address's last path segment, else "download"; cleaned of characters no file
// name may hold; numbered "name (n).ext" when the plain name is taken.
std::string choose_download_path(const std::string& folder, const std::string& url,
                                 const std::string& suggested_path,
                                 const DownloadReservations& reservations,
                                 int64_t now_unix_seconds);

// The file-name part of a download path: the last component, or nothing for "..", "." or a
// path ending in a separator with no name.
std::string download_file_name(const std::string& path);

}  // namespace kv
