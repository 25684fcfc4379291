// What every fuzz target shares: the property check that turns a broken rule into a crash
// libFuzzer reports (with the input saved), the input as text, and a temporary folder that is
// removed when the run ends.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kv::fuzz {

// Aborts, naming the line, when a property does not hold.
// (std::source_location needs a newer clang than the fuzz preset's.)
inline void check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "fuzz property broken at %s:%d\n", file, line);
  std::abort();
}

inline std::string_view as_text(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A fresh folder under the system's temporary folder, named "kv-fuzz-<what>-XXXXXX"; empty
// `path` when it could not be made. Removed with everything in it by the destructor.
class TempFolder {
 public:
  explicit TempFolder(std::string_view what) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("kv-fuzz-" + std::string(what) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One folder for the whole run (static objects are destroyed when libFuzzer calls exit()).
inline TempFolder& run_folder(std::string_view what) {
  static TempFolder folder(what);
  return folder;
}

}  // namespace kv::fuzz
