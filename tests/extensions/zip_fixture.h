// Archives made by the tests, entry by entry, with libzip: names as given (escapes included),
// stored or other methods, Unix modes, encryption.
#pragma once

#include <zip.h>

#include <optional>
#include <string>
#include <vector>

namespace kv::testing {

struct ZipItem {
  std::string name;
  std::string data;
  zip_int32_t method = ZIP_CM_DEFLATE;
  std::optional<uint32_t> unix_mode;  // full st_mode, type bits included
  bool encrypted = false;
  bool raw_name = false;  // the name's bytes stored as they are, without the UTF-8 flag
};

// Writes the archive; false when libzip refused something.
inline bool make_zip(const std::string& path, const std::vector<ZipItem>& items) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const ZipItem& item : items) {
    zip_source_t* source = zip_source_buffer(archive, item.data.data(), item.data.size(), 0);
    const zip_int64_t index =
        zip_file_add(archive, item.name.c_str(), source, item.raw_name ? ZIP_FL_ENC_RAW : ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    const auto i = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(archive, i, item.method, 0);
    if (item.unix_mode) zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, *item.unix_mode << 16);
    if (item.encrypted && zip_file_set_encryption(archive, i, ZIP_EM_AES_256, "secret") != 0) {
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

inline std::vector<ZipItem> manifest_package(const std::string& version) {
  return {{"manifest.json", R"({"name":"Tool","version":")" + version + R"("})"},
          {"popup/", ""},
          {"popup/popup.html", "<p>hello</p>"}};
}

}  // namespace kv::testing
