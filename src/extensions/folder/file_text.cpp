/*
 * Reads a file in one go, and replaces one in the order write, fsync, close, rename. `written`
 * holds the first error of that chain, and fsync and rename run only while it is still a success.
 */
#include "extensions/folder/file_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kv {

namespace {

Error system_error(const std::string& what) { return make_error(what + ": " + std::strerror(errno)); }

// write may take only part of the bytes: if 4 of 10 are taken, the loop goes on with the other 6.
// A call interrupted by a signal is repeated.
Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error("write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_result();
}

}  // namespace

std::optional<std::string> read_file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

Result<void> replace_file_text(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".kvtmp";
  // O_NOFOLLOW: a link planted under the temporary name is not written through.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return system_error(temporary);
  Result<void> written = write_all(fd, bytes);
  if (written && ::fsync(fd) != 0) written = system_error("fsync");
  // close is tested first so that the descriptor is released even after a failed write; its own
  // error counts only if there is none yet.
  if (::close(fd) != 0 && written) written = system_error("close");
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = system_error(path);
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace kv
