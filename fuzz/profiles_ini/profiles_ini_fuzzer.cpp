// Feeds arbitrary profiles.ini texts to the reader (after one profile already known from the
// other place Firefox keeps them, as the import reads both) and checks what must hold:
// - the profiles are the reference's, written here from the file rules: lines split at "\n"
//   (a "\r" before it dropped) and trimmed; a "[" line ends a section and opens a profile when
//   it starts with "[profile" in any case; in a profile, "key=value" with both sides trimmed
//   sets Name (its first 80 code points), Path and IsRelative (relative unless "0"); a profile
//   with a Path is kept, its folder the base joined with the path when relative, unless the
//   same folder (equal download_path_key) is known already;
// - names of a valid UTF-8 text (the only texts the import hands over) are valid UTF-8 of at
//   most 80 code points, and no two folders are the same;
// - the profiles written as a profiles.ini read back equal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"
#include "common/fuzz_check.h"
#include "import/import_sources.h"
#include "store/store.h"

namespace {

using kv::fuzz::check;
using kv::import::FirefoxProfile;

constexpr std::string_view kBase = "/home/user/.mozilla/firefox";

std::vector<FirefoxProfile> known() { return {{"Old", "/home/user/.config/mozilla/firefox/old.default"}}; }

bool starts_profile(std::string_view line) {
  constexpr std::string_view kOpen = "[profile";
  if (line.size() < kOpen.size()) return false;
  for (std::size_t i = 0; i < kOpen.size(); ++i) {
    const char c = line[i] >= 'A' && line[i] <= 'Z' ? static_cast<char>(line[i] + 32) : line[i];
    if (c != kOpen[i]) return false;
  }
  return true;
}

std::vector<FirefoxProfile> reference(std::string_view text) {
  std::vector<FirefoxProfile> profiles = known();
  struct Open {
    std::string name;
    std::optional<std::string> path;
    bool relative = true;
  };
  std::optional<Open> open;
  std::set<std::string> folders = {kv::download_path_key(profiles[0].folder)};
  auto close = [&] {
    if (open && open->path) {
      const std::string folder = open->relative ? std::string(kBase) + "/" + *open->path : *open->path;
      if (folders.insert(kv::download_path_key(folder)).second) profiles.push_back({open->name, folder});
    }
    open.reset();
  };
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = kv::text::trim_white_space(line);
    if (line.starts_with('[')) {
      close();
      if (starts_profile(line)) open.emplace();
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!open || equals == std::string_view::npos) continue;
    const std::string_view key = kv::text::trim_white_space(line.substr(0, equals));
    const std::string_view value = kv::text::trim_white_space(line.substr(equals + 1));
    if (key == "Name") open->name = std::string(kv::text::first_chars(value, 80));
    if (key == "Path") open->path = std::string(value);
    if (key == "IsRelative") open->relative = value != "0";
  }
  close();
  return profiles;
}

bool same(const std::vector<FirefoxProfile>& a, const std::vector<FirefoxProfile>& b, bool trimmed_names) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string_view name = trimmed_names ? kv::text::trim_white_space(a[i].name) : std::string_view(a[i].name);
    if (name != b[i].name || a[i].folder != b[i].folder) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = kv::fuzz::as_text(data, size);
  std::vector<FirefoxProfile> profiles = known();
  kv::import::parse_profiles_ini(text, std::string(kBase), profiles);
  check(same(profiles, reference(text), false));

  std::set<std::string> folders;
  for (const FirefoxProfile& p : profiles) check(folders.insert(kv::download_path_key(p.folder)).second);
  // Folders with equal keys are the same folder, and only they.
  if (profiles.size() >= 2) {
    check(kv::same_download_path(profiles[0].folder, profiles.back().folder) ==
          (kv::download_path_key(profiles[0].folder) == kv::download_path_key(profiles.back().folder)));
  }
  if (kv::text::is_valid_utf8(text)) {
    for (const FirefoxProfile& p : profiles) check(kv::text::is_valid_utf8(p.name) && kv::text::char_count(p.name) <= 80);
  }

  // Written back (absolute paths, the names as read; a name cut inside white space loses it).
  std::string ini = "[General]\nStartWithLastProfile=1\n";
  for (std::size_t i = 1; i < profiles.size(); ++i) {
    ini += "\n[Profile" + std::to_string(i - 1) + "]\nName=" + profiles[i].name + "\nIsRelative=0\nPath=" +
           profiles[i].folder + "\n";
  }
  std::vector<FirefoxProfile> again = known();
  kv::import::parse_profiles_ini(ini, std::string(kBase), again);
  check(same(profiles, again, true));
  return 0;
}
