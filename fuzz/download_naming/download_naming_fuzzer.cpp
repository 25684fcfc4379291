// Feeds arbitrary addresses and suggested paths ("address\nsuggested path") to download naming
// and checks what must hold for every input: the path is the downloads folder joined with one
// name; the name holds no "/", is never "." or "..", has at most 255 bytes, is valid UTF-8 with
// no control character (C0, DEL or C1); the path is never that of an existing file or of a
// reserved download, and naming the same download again once the first file exists gives
// another name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/text/utf8.h"
#include "common/fuzz_check.h"
#include "main/downloads/download_naming.h"

namespace {

using kv::fuzz::check;

// A downloads folder with a few names taken, removed when the fuzzer ends.
struct Folder {
  std::string path;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-fuzz-downloads-XXXXXX").string();
    path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    for (const char* name : {"download", "download (1)", "a.txt", "a (1).txt", ".hidden"}) {
      std::FILE* f = std::fopen((path + "/" + name).c_str(), "w");
      if (f) std::fclose(f);
    }
    std::filesystem::create_directory(path + "/report.pdf");
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

bool has_control_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F) return true;
  }
  return false;
}

void check_path(const Folder& folder, const std::string& path, const kv::DownloadReservations& reservations) {
  check(path.size() > folder.path.size() + 1 && path.compare(0, folder.path.size() + 1, folder.path + "/") == 0);
  const std::string_view name = std::string_view(path).substr(folder.path.size() + 1);
  check(name.find('/') == std::string_view::npos);
  check(name != "." && name != "..");
  check(name.size() <= 255);
  check(kv::text::is_valid_utf8(name));
  check(!has_control_character(name));
  struct stat info {};
  check(::lstat(path.c_str(), &info) != 0);
  check(!reservations.is_reserved(path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  if (folder.path.empty()) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string url = input.substr(0, newline);
  const std::string suggested = newline == std::string::npos ? std::string() : input.substr(newline + 1);

  kv::DownloadReservations reservations;
  reservations.reserve(1, folder.path + "/a (2).txt");
  reservations.reserve(2, folder.path + "/file");
  const std::string first = kv::choose_download_path(folder.path, url, suggested, reservations, 1700000000);
  check_path(folder, first, reservations);

  // Taken by a file now: the same download gets another name.
  std::FILE* made = std::fopen(first.c_str(), "wx");
  check(made != nullptr);
  std::fclose(made);
  const std::string second = kv::choose_download_path(folder.path, url, suggested, reservations, 1700000000);
  check(second != first);
  check_path(folder, second, reservations);
  ::unlink(first.c_str());
  return 0;
}
