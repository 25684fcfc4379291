/*
 * Extracts an archive entry by entry, working below the target with folder descriptors instead of
 * path strings. For each entry the record is checked first, then the name is split into parts,
 * then the parent folders are opened one inside the other and the data is copied into a file in
 * the last of them. A running total links the entries: each may use only the bytes the earlier
 * ones left, and the first failure ends the whole unpack.
 */
#include "extensions/package/package_unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "extensions/package/zip_entry_name.h"

namespace kv {

namespace {

constexpr std::size_t kCopyUnit = 65'536;
constexpr uint32_t kUnixLinkBits = 0xA000;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryReader = std::unique_ptr<zip_file_t, EntryCloser>;

// Owns one file descriptor and closes it once; -1 means none. Declaring the moves rules out
// copies, so two objects cannot close the same number.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    // The swap hands the old descriptor to `other`, whose destructor closes it; in open_folders
    // that is the folder just left.
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Reads errno, so it must be called straight after the failed call, before another one can change
// it.
Error system_error(const std::string& what) { return make_error(what + ": " + std::strerror(errno)); }

Result<Archive> open_archive(const std::string& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return make_error(text);
  }
  return Archive(archive);
}

// Opens (creating when asked) each folder of `parts` below `root`, never through a link.
Result<Descriptor> open_folders(int root, const std::vector<std::string>& parts, std::size_t count) {
  // Works on a duplicate because each step closes the folder it leaves, while `root` must stay
  // open for the next entries. With `count` 0 the duplicate itself is returned.
  Descriptor current(::dup(root));
  if (!current.valid()) return system_error("dup");
  for (std::size_t i = 0; i < count; ++i) {
    const char* part = parts[i].c_str();
    // EEXIST is expected, as earlier entries may have made the folder; if the name is a file or a
    // link, the openat below fails.
    if (::mkdirat(current.get(), part, 0755) != 0 && errno != EEXIST) return system_error(parts[i]);
    Descriptor next(::openat(current.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return system_error(parts[i]);
    current = std::move(next);
  }
  return current;
}

Result<void> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop moves on by `n`; a call interrupted by a
    // signal is repeated.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error("write");
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return ok_result();
}

// Copies at most `allowance` + 1 bytes of entry `index` into the file; the bytes written.
Result<uint64_t> copy_entry(zip_t* archive, zip_uint64_t index, int folder, const std::string& name,
                            uint64_t allowance) {
  EntryReader reader(zip_fopen_index(archive, index, 0));
  if (!reader) return make_error(zip_error_strerror(zip_get_error(archive)));
  Descriptor file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.valid()) return system_error(name);
  std::vector<char> buffer(kCopyUnit);
  uint64_t written = 0;
  while (written <= allowance) {
    // The one byte beyond the allowance lets the caller see an overrun: with 10 bytes left, a
    // longer entry stops at 11 and the total passes the limit. An entry of exactly 10 gets one
    // more read, which returns 0 at its end.
    const uint64_t wanted = std::min<uint64_t>(buffer.size(), allowance + 1 - written);
    const zip_int64_t n = zip_fread(reader.get(), buffer.data(), wanted);
    if (n < 0) return make_error(zip_error_strerror(zip_file_get_error(reader.get())));
    if (n == 0) break;
    Result<void> r = write_all(file.get(), buffer.data(), static_cast<std::size_t>(n));
    if (!r) return make_error(r.error());
    written += static_cast<uint64_t>(n);
  }
  return written;
}

// The refusals that need the entry's record rather than its name.
Result<void> check_entry_kind(zip_t* archive, zip_uint64_t index) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) return make_error(zip_error_strerror(zip_get_error(archive)));
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
    return make_error("Password required to decrypt file");
  }
  if ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
    return make_error("unsupported compression method");
  }
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
    // The Unix mode sits in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, a link, while a regular
    // file's 0x81A4 leaves only 0x8000 and passes.
    const uint32_t mode = attributes >> 16;
    if ((mode & kUnixLinkBits) == kUnixLinkBits) return make_error("unsafe entry");
  }
  return ok_result();
}

Result<uint64_t> unpack_entry(zip_t* archive, zip_uint64_t index, int root, uint64_t allowance) {
  if (Result<void> kind = check_entry_kind(archive, index); !kind) return make_error(kind.error());
  // Guessing the encoding gives UTF-8 for UTF-8 names and converts code page 437 names.
  const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
  if (!raw_name) return make_error(zip_error_strerror(zip_get_error(archive)));
  Result<ZipEntryPath> path = safe_zip_entry_path(raw_name);
  if (!path) return make_error(path.error());
  // For a file the last part is its own name: "a/b/c.js" opens "a" and "b" only. The subtraction
  // cannot wrap, because a file path has at least one part.
  const std::size_t folders = path->folder ? path->parts.size() : path->parts.size() - 1;
  Result<Descriptor> parent = open_folders(root, path->parts, folders);
  if (!parent) return make_error(parent.error());
  if (path->folder) return uint64_t{0};
  return copy_entry(archive, index, parent->get(), path->parts.back(), allowance);
}

}  // namespace

Result<void> unpack_extension_package(const std::string& package_file, const std::string& target,
                                      const UnpackLimits& limits) {
  std::error_code ec;
  // symlink_status looks at the link itself, so even a dangling link counts as existing and is
  // removed.
  if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
    std::filesystem::remove_all(target, ec);
    if (ec) return make_error(ec.message());
  }
  Result<Archive> archive = open_archive(package_file);
  if (!archive) return make_error(archive.error());
  const zip_int64_t count = zip_get_num_entries(archive->get(), 0);
  if (count < 0) return make_error("invalid archive");
  if (static_cast<uint64_t>(count) > limits.entries) return make_error("too many files");
  std::filesystem::create_directories(target, ec);
  if (ec) return make_error(ec.message());
  Descriptor root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.valid()) return system_error(target);
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    // The remaining allowance cannot wrap: the check below ends the loop as soon as `total` passes
    // the limit.
    Result<uint64_t> written = unpack_entry(archive->get(), static_cast<zip_uint64_t>(i), root.get(),
                                            limits.bytes - total);
    if (!written) return make_error(written.error());
    total += *written;
    if (total > limits.bytes) return make_error("package too large");
  }
  return ok_result();
}

}  // namespace kv
