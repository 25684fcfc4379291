// Unpacks extension packages into a temporary folder and checks that nothing is written outside
// it. The first byte picks the input's use: the rest as the archive's bytes as they are, or a
// description of an archive that is made here with libzip (entry names built from path pieces,
// contents, compression, the Unix mode kept in the entry, limits, a target that is a link out).
// What must hold for every input:
// - after unpacking, the parent folder holds only the package, the untouched files beside it
//   and the target; the target holds only folders and regular files, none with a mode beyond
//   0755 / 0644;
// - for a made archive, the reference written here says what is refused and with which error
//   ("unsafe path", "unsafe entry", "too many files", "package too large", "unsupported
//   compression method"), and what is unpacked is exactly the entries' files with their bytes;
// - entry names: a safe name's parts are the reference's (both separators split, "" and "."
//   dropped, ".." takes back a part), none empty, ".", ".." or holding a separator.
#include <sys/stat.h>
#include <zip.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/fuzz_check.h"
#include "extensions/package/package_unpack.h"
#include "extensions/package/zip_entry_name.h"

namespace {

namespace fs = std::filesystem;
using kv::fuzz::check;

constexpr const char* kBeside = "beside.txt";
constexpr const char* kBesideText = "not the package's";

// The reference name rules: the parts, or none for an unsafe name.
std::optional<std::vector<std::string>> reference_parts(std::string_view name, bool& folder) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  if (name.empty() || separator(name.front()) || name.find('\0') != std::string_view::npos ||
      name.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  folder = separator(name.back());
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !separator(name[i])) {
      part += name[i];
      continue;
    }
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  }
  if (!folder && parts.empty()) return std::nullopt;
  return parts;
}

void check_name(std::string_view name) {
  bool folder = false;
  const auto expected = reference_parts(name, folder);
  const kv::Result<kv::ZipEntryPath> path = kv::safe_zip_entry_path(name);
  check(path.ok() == expected.has_value());
  if (!path) {
    check(path.error() == "unsafe path");
    return;
  }
  check(path->parts == *expected && path->folder == folder);
  for (const std::string& part : path->parts) {
    check(!part.empty() && part != "." && part != ".." && part.find_first_of("/\\") == std::string::npos);
  }
}

struct MadeEntry {
  std::string name;
  std::string bytes;
  int32_t method = ZIP_CM_STORE;
  uint32_t mode = 0100644;
};

// What unpacking the entries must give: the files by relative path, or the error.
struct Expected {
  std::optional<std::string> error;
  std::map<std::string, std::string> files;  // "a/b" -> bytes
  std::map<std::string, bool> folders;
};

Expected reference_unpack(const std::vector<MadeEntry>& entries, const kv::UnpackLimits& limits) {
  Expected out;
  if (entries.size() > limits.entries) {
    out.error = "too many files";
    return out;
  }
  uint64_t total = 0;
  for (const MadeEntry& entry : entries) {
    if (entry.method != ZIP_CM_STORE && entry.method != ZIP_CM_DEFLATE) {
      out.error = "unsupported compression method";
      return out;
    }
    if ((entry.mode & 0xA000) == 0xA000) {
      out.error = "unsafe entry";
      return out;
    }
    bool folder = false;
    const auto parts = reference_parts(entry.name, folder);
    if (!parts) {
      out.error = "unsafe path";
      return out;
    }
    std::string path;
    const std::size_t folders = folder ? parts->size() : parts->size() - 1;
    for (std::size_t i = 0; i < folders; ++i) {
      path += (i ? "/" : "") + (*parts)[i];
      if (out.files.contains(path)) {
        out.error = "";  // a file where a folder must go: the system's error
        return out;
      }
      out.folders[path] = true;
    }
    if (folder) continue;
    const std::string file = path + (path.empty() ? "" : "/") + parts->back();
    if (out.folders.contains(file)) {
      out.error = "";  // a folder where the file must go
      return out;
    }
    out.files[file] = entry.bytes;
    total += entry.bytes.size();
    if (total > limits.bytes) {
      out.error = "package too large";
      return out;
    }
  }
  return out;
}

// Name pieces that make the interesting paths likely.
std::string made_name(FuzzedDataProvider& in) {
  static const char* const kPieces[] = {"a", "b", "manifest.json", "..", ".", "/", "\\", "", ":", "c:", "x/../"};
  std::string name;
  const int pieces = in.ConsumeIntegralInRange(1, 6);
  for (int i = 0; i < pieces; ++i) {
    if (in.ConsumeBool()) {
      name += in.PickValueInArray(kPieces);
    } else {
      // ASCII only: the unpacker guesses the names' encoding, which turns other bytes into UTF-8.
      for (char c : in.ConsumeRandomLengthString(12)) name += static_cast<char>((c & 0x5f) + 0x20);
    }
  }
  return name;
}

std::vector<MadeEntry> made_entries(FuzzedDataProvider& in) {
  std::vector<MadeEntry> entries;
  const int count = in.ConsumeIntegralInRange(0, 10);
  for (int i = 0; i < count; ++i) {
    MadeEntry entry;
    entry.name = made_name(in);
    entry.bytes = in.ConsumeRandomLengthString(100000);
    entry.method = in.PickValueInArray({ZIP_CM_STORE, ZIP_CM_DEFLATE, ZIP_CM_STORE, ZIP_CM_DEFLATE, ZIP_CM_DEFLATE,
                                         ZIP_CM_STORE, ZIP_CM_DEFLATE, ZIP_CM_BZIP2});
    entry.mode = in.PickValueInArray({0100644u, 040755u, 0120777u, 0140755u, 0104755u, 0100777u,
                                      static_cast<uint32_t>(in.ConsumeIntegral<uint16_t>())});
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Writes the archive; the entries libzip took (it refuses a repeated name, for one).
std::vector<MadeEntry> write_archive(const std::string& path, std::vector<MadeEntry> entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  check(archive != nullptr);
  std::vector<MadeEntry> taken;
  for (MadeEntry& entry : entries) {
    if (!zip_compression_method_supported(entry.method, 1)) continue;
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0) {
      zip_source_free(source);
      continue;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.method, 0);
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, entry.mode << 16);
    taken.push_back(entry);
  }
  check(zip_close(archive) == 0);
  if (taken.empty()) {
    // libzip writes no file for an archive without entries: the end record alone is one.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
  }
  return taken;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything under `target`, checked on the way: folders and regular files only, program modes.
void walk_target(const fs::path& target, std::map<std::string, std::string>& files,
                 std::map<std::string, bool>& folders) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(target, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat info {};
    check(::lstat(it->path().c_str(), &info) == 0);
    const std::string relative = it->path().lexically_relative(target).string();
    if (S_ISDIR(info.st_mode)) {
      check((info.st_mode & 07777 & ~0755) == 0);
      folders[relative] = true;
    } else {
      check(S_ISREG(info.st_mode) && (info.st_mode & 07777 & ~0644) == 0);
      files[relative] = file_text(it->path());
    }
  }
  check(!ec);
}

void check_unpack(const kv::fuzz::TempFolder& root, const std::string& package,
                  const std::optional<std::vector<MadeEntry>>& made, const kv::UnpackLimits& limits,
                  bool target_is_link) {
  const fs::path base(root.path());
  const fs::path target = base / "target";
  const fs::path outside = base / "outside";
  fs::create_directory(outside);
  { std::ofstream(base / kBeside) << kBesideText; }
  if (target_is_link) fs::create_directory_symlink(outside, target);

  const kv::Result<void> unpacked = kv::unpack_extension_package(package, target.string(), limits);

  // Nothing beside the target changed; only the target may have been made.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    check(name == "package.zip" || name == kBeside || name == "outside" || name == "target");
  }
  check(file_text(base / kBeside) == kBesideText);
  check(fs::is_directory(fs::symlink_status(outside)) && fs::is_empty(outside));
  std::map<std::string, std::string> files;
  std::map<std::string, bool> folders;
  if (fs::exists(fs::symlink_status(target))) {
    check(fs::is_directory(fs::symlink_status(target)));
    walk_target(target, files, folders);
  }

  if (made) {
    const Expected expected = reference_unpack(*made, limits);
    check(unpacked.ok() == !expected.error.has_value());
    if (!unpacked && !expected.error->empty()) check(unpacked.error() == *expected.error);
    if (unpacked) check(files == expected.files);
  } else if (unpacked) {
    uint64_t total = 0;
    for (const auto& [name, bytes] : files) total += bytes.size();
    check(total <= limits.bytes);
  }
  if (!unpacked) check(!unpacked.error().empty());

  fs::remove_all(target, ec);
  fs::remove_all(outside, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const kv::fuzz::TempFolder& root = kv::fuzz::run_folder("package");
  if (root.path().empty()) return 0;
  const std::string package = root.path() + "/package.zip";
  FuzzedDataProvider in(data + 1, size - 1);
  kv::UnpackLimits limits;
  if (data[0] & 2) limits = {in.ConsumeIntegralInRange<uint64_t>(0, 12), in.ConsumeIntegralInRange<uint64_t>(0, 300000)};
  const bool target_is_link = data[0] & 4;

  std::optional<std::vector<MadeEntry>> made;
  if (data[0] & 1) {
    std::vector<MadeEntry> entries = made_entries(in);
    for (const MadeEntry& entry : entries) check_name(entry.name);
    made = write_archive(package, std::move(entries));
  } else {
    // An archive's bytes can promise far more than they hold; a small cap keeps each run short.
    limits.bytes = std::min<uint64_t>(limits.bytes, 1 << 20);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;
    check_name(bytes.substr(0, 300));
  }
  check_unpack(root, package, made, limits, target_is_link);
  return 0;
}
