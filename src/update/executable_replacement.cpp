#include "update/executable_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "update/file_digest.h"
#include "update/version.h"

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

// True for the names replace_executable gives its copies: the prefix and mkostemp's six
// letters or digits.
bool is_copy_name(std::string_view name) {
  if (!name.starts_with(kExecutableCopyPrefix) || name.size() != kExecutableCopyPrefix.size() + 6) return false;
  for (char c : name.substr(kExecutableCopyPrefix.size())) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Renames the checked copy over the executable unless the file there is already the release or
// newer (another browser started from the same file may have installed one). The folder is
// locked meanwhile, so two browsers never interleave the version check and the rename.
Result<Replacement> put_in_place(const std::string& executable_path, const std::string& copy_path,
                                 const std::string& folder, const Release& release, const ReplaceHooks& hooks) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return make_error(os_error());
  while (::flock(dir.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return make_error(os_error());
  }
  const std::optional<std::string> on_disk = hooks.read_version ? hooks.read_version(executable_path) : std::nullopt;
  if (on_disk && !version_is_newer(release.version, *on_disk)) {
    ::unlink(copy_path.c_str());
    return Replacement{*on_disk, false, ""};
  }
  if (::rename(copy_path.c_str(), executable_path.c_str()) != 0) return make_error(os_error());
  // The rename is durable only once the folder is flushed; the new file is in place either way,
  // so a failed flush is reported, not taken for a failed install.
  Replacement done{release.version, true, ""};
  if (hooks.sync_folder) {
    Result<void> synced = hooks.sync_folder(folder);
    if (!synced) done.warning = "the executable's folder could not be flushed: " + synced.error();
  }
  return done;
}

}  // namespace

Result<void> fsync_folder(const std::string& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return make_error(os_error());
  if (::fsync(dir.get()) != 0) return make_error(os_error());
  return dir.close();
}

void remove_executable_copy_leftovers(const std::string& executable_path) {
  const std::string folder = folder_of(executable_path);
  if (folder.empty()) return;
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    if (is_copy_name(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    Fd copy(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (copy.get() < 0 || ::fstat(copy.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A copy another browser is writing is locked by it; only abandoned ones go.
    if (::flock(copy.get(), LOCK_EX | LOCK_NB) != 0) continue;
    ::unlink(path.c_str());
  }
}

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

Result<Replacement> replace_executable(const std::string& executable_path, const std::string& new_file,
                                       const Release& release, const ReplaceHooks& hooks) {
  const std::string folder = folder_of(executable_path);
  if (folder.empty()) return make_error("the executable's folder is unknown");
  struct stat old_file {};
  if (::stat(executable_path.c_str(), &old_file) != 0) return make_error(os_error());
  std::string copy_path = folder + "/" + std::string(kExecutableCopyPrefix) + "XXXXXX";
  Fd copy(::mkostemp(copy_path.data(), O_CLOEXEC));
  if (copy.get() < 0) return make_error(os_error());
  // A shared lock on the copy until it is renamed: start-up clean-ups of other browsers take
  // only copies they can lock exclusively.
  if (::flock(copy.get(), LOCK_SH | LOCK_NB) != 0) {
    const std::string error = os_error();
    ::unlink(copy_path.c_str());
    return make_error(error);
  }
  if (hooks.copy_created) hooks.copy_created(copy_path);
  Result<void> written = write_checked_copy(copy.get(), copy_path, new_file, old_file.st_mode & 07777, release);
  // The writable descriptor is closed (checked) before the rename: a file open for writing
  // cannot be run, and another browser runs the executable to learn its version. A read-only
  // descriptor keeps the lock meanwhile.
  Fd held(written ? ::open(copy_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
  if (written && (held.get() < 0 || ::flock(held.get(), LOCK_SH | LOCK_NB) != 0)) written = make_error(os_error());
  if (Result<void> closed = copy.close(); written && !closed) written = closed;
  Result<Replacement> result = written ? put_in_place(executable_path, copy_path, folder, release, hooks)
                                       : Result<Replacement>(make_error(written.error()));
  if (!result) ::unlink(copy_path.c_str());
  return result;
}

}  // namespace kv
