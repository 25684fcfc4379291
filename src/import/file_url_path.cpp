#include "import/file_url_path.h"

#include "base/text/utf8.h"
#include "base/url/url.h"

namespace kv::import {

std::optional<std::string> file_url_to_path(std::string_view file_url) {
  std::optional<url::Url> parsed = url::parse(file_url);
  if (!parsed || parsed->scheme() != "file") return std::nullopt;
  std::string host = parsed->hostname();
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string pathname = parsed->pathname();
  if (!pathname.starts_with("/")) return std::nullopt;
  std::string path;
  std::string_view rest = std::string_view(pathname).substr(1);
  for (;;) {
    size_t slash = rest.find('/');
    std::string segment = url::percent_decode(rest.substr(0, slash));
    if (!text::is_valid_utf8(segment) || segment.find('/') != std::string::npos ||
        segment.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    path += '/';
    path += segment;
    // The last segment may be empty, so "/a/" keeps its closing slash.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return path;
}

}  // namespace kv::import
