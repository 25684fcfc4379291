// Feeds arbitrary texts to the reading of a Firefox download's file address and checks what
// must hold for every input:
// - a path comes only from a file address without a host or with "localhost";
// - it starts with "/", is valid UTF-8 without NUL, and no segment is "." or "..", so it names
//   the file the address names and no other;
// - the path written back as a file address reads back to itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/utf8.h"
#include "base/url/url.h"
#include "common/fuzz_check.h"
#include "import/file_url_path.h"

namespace {

using kv::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = kv::fuzz::as_text(data, size);
  const std::optional<std::string> path = kv::import::file_url_to_path(text);
  if (!path) return 0;
  const std::optional<kv::url::Url> parsed = kv::url::parse(text);
  check(parsed && parsed->scheme() == "file" && (parsed->hostname().empty() || parsed->hostname() == "localhost"));

  check(path->starts_with('/') && kv::text::is_valid_utf8(*path) && path->find('\0') == std::string::npos);
  for (std::size_t start = 1; start <= path->size();) {
    const std::size_t end = std::min(path->find('/', start), path->size());
    const std::string_view segment = std::string_view(*path).substr(start, end - start);
    check(segment != "." && segment != "..");
    start = end + 1;
  }

  const std::optional<std::string> again = kv::import::file_url_to_path(kv::url::file_url_from_path(*path));
  check(again && *again == *path);
  return 0;
}
