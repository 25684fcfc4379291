/*
 * Swaps an executable for a new file by way of a checked temporary copy in the same folder. The
 * steps run strictly in order: create the copy, fill and verify it, close it, rename it, flush the
 * folder. The old executable stays untouched up to the rename, and a failure before or in the
 * rename removes the copy. A separate probe tells beforehand whether the folder accepts new files.
 */
#include "update/executable_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "update/file_digest.h"

namespace kv {

namespace {

// Reads errno as it stands, so call it before anything else can overwrite the value.
std::string os_error() { return std::strerror(errno); }

std::string folder_of(const std::string& path) {
  // A bare name such as "browser" has no parent and gives an empty folder, which both callers
  // refuse.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder;
}

// Closes a descriptor on scope exit unless released.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting a failed close.
  Result<void> close() {
    // fd_ is cleared first so that the destructor cannot close the same number again, even when
    // this close fails.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return make_error(os_error());
    return {};
  }

 private:
  int fd_;
};

Result<void> copy_contents(int from, int to) {
  std::vector<char> buffer(65'536);
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(os_error());
    if (n == 0) return {};
    // A write may take fewer bytes than asked: with n = 65536 and 4096 written, the next round
    // sends the remaining 61440 from offset 4096.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return make_error(w < 0 ? os_error() : "short write");
      done += w;
    }
  }
}

// Writes the copy under `copy_path` (already created) and checks it on disk.
Result<void> write_checked_copy(int copy_fd, const std::string& copy_path, const std::string& new_file,
                                mode_t mode, const Release& release) {
  Fd source(::open(new_file.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return make_error(os_error());
  Result<void> copied = copy_contents(source.get(), copy_fd);
  if (!copied) return copied;
  // mkostemp creates the file with mode 0600, so without this the new executable could not be run.
  if (::fchmod(copy_fd, mode) != 0) return make_error(os_error());
  if (::fsync(copy_fd) != 0) return make_error(os_error());
  // Reads the copy back by its path, so the check covers the bytes that get renamed and not just
  // `new_file`.
  Result<FileDigest> on_disk = digest_file(copy_path);
  if (!on_disk) return make_error(on_disk.error());
  if (release.size != 0 && on_disk->size != release.size) return make_error("size mismatch");
  if (!digest_matches(on_disk->sha256, release.sha256)) return make_error("checksum mismatch");
  return {};
}

Result<void> fsync_folder(const std::string& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return make_error(os_error());
  if (::fsync(dir.get()) != 0) return make_error(os_error());
  return dir.close();
}

}  // namespace

bool can_self_update_in_place(bool packaged, const std::string& executable_path, uint32_t pid) {
  if (packaged || executable_path.empty()) return false;
  const std::string folder = folder_of(executable_path);
  if (folder.empty()) return false;
  const std::string probe = folder + "/.korvel-browser-write-" + std::to_string(pid);
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

Result<void> replace_executable(const std::string& executable_path, const std::string& new_file,
                                const Release& release) {
  const std::string folder = folder_of(executable_path);
  if (folder.empty()) return make_error("the executable's folder is unknown");
  struct stat old_file {};
  if (::stat(executable_path.c_str(), &old_file) != 0) return make_error(os_error());
  std::string copy_path = folder + "/.korvel-browser-new-XXXXXX";
  // mkostemp writes the chosen name over the X's in copy_path, which from here on names the real
  // file.
  Fd copy(::mkostemp(copy_path.data(), O_CLOEXEC));
  if (copy.get() < 0) return make_error(os_error());
  Result<void> result = write_checked_copy(copy.get(), copy_path, new_file, old_file.st_mode & 07777, release);
  // Closed before the rename: a late write error still stops the swap, and Linux refuses to
  // execute a file that is open for writing.
  if (result) result = copy.close();
  if (result && ::rename(copy_path.c_str(), executable_path.c_str()) != 0) result = make_error(os_error());
  if (!result) {
    ::unlink(copy_path.c_str());
    return result;
  }
  // The rename is durable only once the folder is flushed; the new file is in place either way.
  return fsync_folder(folder);
}

}  // namespace kv
