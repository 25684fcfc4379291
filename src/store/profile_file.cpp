#include "store/profile_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/profile_writer.h"

namespace kv {
namespace {

std::atomic<bool> g_writes_enabled{true};

// Folders on a read-only file system, and the files whose last save failed (by path). The
// profile writer's thread saves too, so both are kept under one lock.
std::mutex g_marks_mutex;
std::set<std::string> g_read_only_folders;
std::set<std::string> g_failed_saves;

void mark_save(const std::string& target, bool failed) {
  std::lock_guard<std::mutex> hold(g_marks_mutex);
  if (failed) {
    g_failed_saves.insert(target);
  } else {
    g_failed_saves.erase(target);
  }
}

constexpr std::size_t kTemporaryDigits = 16;
// A fresh name collides only with a file someone else made under it; a few new names settle it.
constexpr int kTemporaryTries = 8;

Error save_error(const std::string& target, const std::string& reason) {
  return make_error("cannot save " + target + ": " + reason);
}

Error errno_error(const std::string& target) { return save_error(target, std::strerror(errno)); }

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes the rename itself durable; a folder that cannot be opened or synced changes nothing
// about the outcome of the write.
void sync_folder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

uint64_t random_64() {
  uint64_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
  // Without the kernel's generator the name still differs per process and per call; the
  // exclusive create keeps it safe, only less hard to guess.
  static std::atomic<uint64_t> counter{0};
  const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return now ^ (static_cast<uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
}

std::string_view stem_of(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  return (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
}

bool is_lower_hex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Opens a new temporary file beside the target; `path` gets its name.
int create_temporary(const std::string& folder, std::string_view name, std::string& path) {
  for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
    path = profile_path(folder, temporary_name(name));
    // O_EXCL refuses any existing entry, a link included; O_NOFOLLOW says so twice.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void write_stderr_line(const std::string& text) {
  std::string line = "Korvel Browser: " + text + "\n";
  // One write, so lines of other threads do not cut into it.
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string profile_path(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::string replace_extension(std::string_view name, std::string_view extension) {
  std::string out(stem_of(name));
  out.push_back('.');
  out.append(extension);
  return out;
}

std::string temporary_name(std::string_view name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  uint64_t value = random_64();
  std::string digits(kTemporaryDigits, '0');
  for (std::size_t i = 0; i < kTemporaryDigits; ++i, value >>= 4) digits[i] = kDigits[value & 0xF];
  return replace_extension(name, digits + ".tmp");
}

bool is_temporary_name_of(std::string_view entry, std::string_view name) {
  const std::string_view stem = stem_of(name);
  if (entry.size() <= stem.size() || entry.substr(0, stem.size()) != stem) return false;
  std::string_view rest = entry.substr(stem.size());
  if (rest == ".tmp") return true;
  constexpr std::size_t kFreshLength = 1 + kTemporaryDigits + 4;  // "." digits ".tmp"
  return rest.size() == kFreshLength && rest[0] == '.' && rest.substr(1 + kTemporaryDigits) == ".tmp" &&
         is_lower_hex(rest.substr(1, kTemporaryDigits));
}

Result<void> create_data_folder(const std::string& folder) {
  if (folder.empty()) return {};
  std::size_t position = 0;
  while (position != std::string::npos) {
    position = folder.find('/', position + 1);
    std::string prefix = folder.substr(0, position);
    if (prefix.empty() || prefix.back() == '/') continue;
    if (::mkdir(prefix.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return make_error("cannot create " + prefix + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return make_error("not a folder: " + folder);
  }
  return {};
}

Result<void> write_profile_file(const std::string& folder, std::string_view name, std::string_view text) {
  finish_profile_writes();  // never overtake, or read past, a queued write
  (void)create_data_folder(folder);  // a failure shows in the create below
  const std::string target = profile_path(folder, name);
  std::string temporary;
  int fd = create_temporary(folder, name, temporary);
  if (fd < 0) return errno_error(target);
  // The data must be on disk before the rename, or a crash could leave an empty target.
  bool written = write_all(fd, text) && ::fsync(fd) == 0;
  Error error = written ? Error{} : errno_error(target);
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno_error(target);
  }
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno_error(target);
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return error;
  }
  sync_folder(folder);
  return {};
}

Result<void> save_profile_file(const std::string& folder, std::string_view name, const Result<std::string>& text,
                               bool* rejected) {
  if (!profile_writes_enabled() || is_profile_folder_read_only(folder)) return {};
  const std::string target = profile_path(folder, name);
  Result<void> saved;
  if (!text) {
    saved = save_error(target, text.error());
  } else if (rejected && *rejected && !keep_rejected_file(folder, name)) {
    saved = save_error(target, std::string("cannot keep the damaged file aside: ") + std::strerror(errno));
  } else {
    if (rejected) *rejected = false;
    saved = write_profile_file(folder, name, *text);
  }
  if (!saved) write_stderr_line(saved.error());
  mark_save(target, !saved);
  return saved;
}

void set_profile_writes_enabled(bool enabled) { g_writes_enabled.store(enabled); }

bool profile_writes_enabled() { return g_writes_enabled.load(); }

void set_profile_folder_read_only(const std::string& folder) {
  std::lock_guard<std::mutex> hold(g_marks_mutex);
  g_read_only_folders.insert(folder);
}

bool is_profile_folder_read_only(const std::string& folder) {
  std::lock_guard<std::mutex> hold(g_marks_mutex);
  return g_read_only_folders.count(folder) != 0;
}

bool profile_save_failed(const std::string& folder, std::string_view name) {
  std::lock_guard<std::mutex> hold(g_marks_mutex);
  return g_failed_saves.count(profile_path(folder, name)) != 0;
}

void remove_leftover_temporary_files(const std::string& folder, std::initializer_list<std::string_view> names) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    for (std::string_view name : names) {
      if (!is_temporary_name_of(entry_name, name)) continue;
      // Unlinks the entry itself: a link in its place goes, what it points to stays.
      struct stat info {};
      if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode)) {
        ::unlinkat(dir_fd, entry->d_name, 0);
      }
      break;
    }
  }
  ::closedir(dir);
}

ProfileFileRead read_profile_file(const std::string& folder, std::string_view name) {
  finish_profile_writes();  // never overtake, or read past, a queued write
  ProfileFileRead result;
  std::string path = profile_path(folder, name);
  // Non-blocking, so that a pipe or device in the file's place cannot stall start-up.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    result.status = errno == ENOENT ? ProfileFileRead::Status::kMissing : ProfileFileRead::Status::kUnreadable;
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    result.status = ProfileFileRead::Status::kUnreadable;
    return result;
  }
  if (info.st_size > 0) result.text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  result.status = ProfileFileRead::Status::kRead;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.status = ProfileFileRead::Status::kUnreadable;
      result.text.clear();
      break;
    }
    if (n == 0) break;
    result.text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return result;
}

bool keep_rejected_file(const std::string& folder, std::string_view name) {
  finish_profile_writes();  // never overtake, or read past, a queued write
  std::string target = profile_path(folder, name);
  std::string kept = profile_path(folder, replace_extension(name, "bad"));
  ::unlink(kept.c_str());
  // A second name for the same file keeps the original in place until it is replaced.
  if (::link(target.c_str(), kept.c_str()) == 0) return true;
  if (errno == ENOENT) return true;  // nothing left to keep
  return ::rename(target.c_str(), kept.c_str()) == 0;
}

void remove_rejected_file(const std::string& folder, std::string_view name) {
  finish_profile_writes();  // never overtake, or read past, a queued write
  const std::string kept = profile_path(folder, replace_extension(name, "bad"));
  ::unlink(kept.c_str());
}

}  // namespace kv
