#include "store/profile_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

Error errno_error(const std::string& what) { return make_error(what + ": " + std::strerror(errno)); }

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

}  // namespace

std::string profile_path(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::string replace_extension(std::string_view name, std::string_view extension) {
  std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
  std::string out(stem);
  out.push_back('.');
  out.append(extension);
  return out;
}

Result<void> create_data_folder(const std::string& folder) {
  if (folder.empty()) return {};
  std::size_t position = 0;
  while (position != std::string::npos) {
    position = folder.find('/', position + 1);
    std::string prefix = folder.substr(0, position);
    if (prefix.empty() || prefix.back() == '/') continue;
    if (::mkdir(prefix.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return errno_error("cannot create " + prefix);
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return make_error("not a folder: " + folder);
  }
  return {};
}

Result<void> write_profile_file(const std::string& folder, std::string_view name, std::string_view text) {
  (void)create_data_folder(folder);  // a failure shows in the open below
  std::string temporary = profile_path(folder, replace_extension(name, "tmp"));
  std::string target = profile_path(folder, name);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno_error("cannot open " + temporary);
  // The data must be on disk before the rename, or a crash could leave an empty target.
  bool written = write_all(fd, text) && ::fsync(fd) == 0;
  Error error = written ? Error{} : errno_error("cannot write " + temporary);
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno_error("cannot close " + temporary);
  }
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno_error("cannot replace " + target);
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return error;
  }
  sync_folder(folder);
  return {};
}

ProfileFileRead read_profile_file(const std::string& folder, std::string_view name) {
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
  std::string target = profile_path(folder, name);
  std::string kept = profile_path(folder, replace_extension(name, "bad"));
  ::unlink(kept.c_str());
  // A second name for the same file keeps the original in place until it is replaced.
  if (::link(target.c_str(), kept.c_str()) == 0) return true;
  if (errno == ENOENT) return true;  // nothing left to keep
  return ::rename(target.c_str(), kept.c_str()) == 0;
}

void remove_rejected_file(const std::string& folder, std::string_view name) {
  const std::string kept = profile_path(folder, replace_extension(name, "bad"));
  ::unlink(kept.c_str());
}

}  // namespace kv
