/*
 * Chooses a path for a new download that neither exists on disk nor is promised to another running
 * download. The name comes from the suggested path, else from the address, else a default; it is
 * then stripped of forbidden characters, shortened and numbered until free. DownloadReservations
 * covers the gap before a file appears on disk, and its mutex guards the map in each method.
 */
#include "main/downloads/download_naming.h"

#include <sys/stat.h>

#include <string_view>

#include "base/text/utf8.h"
#include "base/url/url.h"

namespace kv {
namespace {

constexpr std::string_view kDefaultName = "download";
constexpr int kHighestNumber = 9999;
// Linux refuses names longer than 255 bytes; leave room for a " (nnnn)" suffix.
constexpr size_t kLongestName = 240;

// Takes an unsigned byte so that UTF-8 bytes from 0x80 up are not mistaken for control characters.
bool is_forbidden(unsigned char c) {
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
      return true;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

// The C1 control characters U+0080 to U+009F, encoded as 0xC2 0x80 to 0xC2 0x9F.
bool is_c1_control_at(std::string_view name, size_t i) {
  return static_cast<unsigned char>(name[i]) == 0xC2 && i + 1 < name.size() &&
         static_cast<unsigned char>(name[i + 1]) >= 0x80 && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
}

std::string remove_forbidden(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    if (is_c1_control_at(name, i)) {
      ++i;  // both bytes of the character go
      continue;
    }
    if (!is_forbidden(static_cast<unsigned char>(name[i]))) out += name[i];
  }
  return out;
}

// True for an empty text as well, which choose_download_path relies on after removing characters.
bool only_white_space(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return false;
  }
  return true;
}

// The last segment of the address's path, percent-decoded when that gives valid text.
std::string name_from_url(const std::string& address) {
  const auto parsed = url::parse(address);
  if (!parsed) return {};
  const std::string path = parsed->pathname();
  if (path.empty() || path.front() != '/') return {};
  const std::string segment = path.substr(path.rfind('/') + 1);
  if (segment.empty()) return {};
  std::string decoded = url::percent_decode(segment);
  // Falls back to the still encoded segment, so "%FF" stays as these three characters.
  return text::is_valid_utf8(decoded) ? decoded : segment;
}

// Cuts an over-long name at a character boundary, keeping a short extension.
std::string fit_length(std::string name) {
  if (name.size() <= kLongestName) return name;
  const size_t dot = name.rfind('.');
  // The extension includes its dot and may take 16 bytes at most; a leading dot starts a name, not
  // an extension.
  std::string ext = (dot != std::string::npos && dot > 0 && name.size() - dot <= 16)
                        ? name.substr(dot) : std::string();
  std::string stem = name.substr(0, name.size() - ext.size());
  // A 300-byte name ending in ".pdf" keeps 236 bytes of stem plus 4 of extension. The loop then
  // moves back off UTF-8 continuation bytes, so no character is split.
  size_t cut = kLongestName - ext.size();
  while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
  return stem.substr(0, cut) + ext;
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool path_taken(const std::string& path, const DownloadReservations& reservations) {
  struct stat info;
  // lstat does not follow links, so a dangling link also counts as taken.
  return lstat(path.c_str(), &info) == 0 || reservations.is_reserved(path);
}

}  // namespace

bool DownloadReservations::is_reserved(const std::string& path) const {
  std::lock_guard lock(mutex_);
  for (const auto& [key, reserved] : paths_) {
    if (reserved == path) return true;
  }
  return false;
}

void DownloadReservations::reserve(uint64_t key, const std::string& path) {
  std::lock_guard lock(mutex_);
  // Reserving again under the same key replaces the earlier path.
  paths_[key] = path;
}

void DownloadReservations::release(uint64_t key) {
  std::lock_guard lock(mutex_);
  paths_.erase(key);
}

// Trailing "/" and "/." are dropped first: "/a/b/." gives "b", while "/" gives an empty name.
std::string download_file_name(const std::string& path) {
  std::string_view p = path;
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  while (p.size() >= 2 && p.substr(p.size() - 2) == "/.") p.remove_suffix(2);
  const size_t slash = p.rfind('/');
  std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (name == "." || name == "..") return {};
  return std::string(name);
}

std::string choose_download_path(const std::string& folder, const std::string& url,
                                 const std::string& suggested_path,
                                 const DownloadReservations& reservations,
                                 int64_t now_unix_seconds) {
  std::string name = download_file_name(suggested_path);
  if (name.empty() || !text::is_valid_utf8(name)) name = name_from_url(url);
  if (name.empty()) name = kDefaultName;
  // Must come after percent-decoding: "a%2Fb" decodes to "a/b", and removing the slash gives "ab"
  // instead of a path into a subfolder.
  name = remove_forbidden(name);
  if (only_white_space(name)) name = kDefaultName;
  name = fit_length(std::move(name));

  const std::string candidate = join(folder, name);
  // Only tests the path; the caller has to reserve it before another download chooses.
  if (!path_taken(candidate, reservations)) return candidate;

  // "stem (n).ext": the extension follows the last dot unless that dot starts the name.
  std::string stem = name;
  std::string ext;
  const size_t dot = name.rfind('.');
  // Stripping can leave "." or "..", which exist in any existing folder and so count as taken; the
  // default stem replaces them before numbering.
  if (name == "." || name == "..") {
    stem = kDefaultName;
  } else if (dot != std::string::npos && dot > 0) {
    // "a.tar.gz" becomes "a.tar (1).gz", and ".profile" becomes ".profile (1)".
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  for (int n = 1; n <= kHighestNumber; ++n) {
    const std::string path = join(folder, stem + " (" + std::to_string(n) + ")" + ext);
    if (!path_taken(path, reservations)) return path;
  }
  // Every numbered name is taken: mark the name with the time so nothing is overwritten.
  for (int n = 1;; ++n) {
    // The counter starts again at 1 and has no upper limit, so the loop ends only with a free
    // path.
    const std::string path = join(
        folder, stem + " (" + std::to_string(now_unix_seconds) + "-" + std::to_string(n) + ")" + ext);
    if (!path_taken(path, reservations)) return path;
  }
}

}  // namespace kv
