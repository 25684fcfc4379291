// Firefox's list of profiles, profiles.ini: only the [Profile...] sections and their Name,
// Path and IsRelative keys are read.
#include <optional>
#include <string>
#include <unordered_set>

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"
#include "import/import_sources.h"

namespace kv::import {
namespace {

struct Section {
  std::string name;
  // Unset until a Path key is read; a section that ends without one yields no profile.
  std::optional<std::string> path;
  bool relative = true;
};

bool starts_with_ascii_nocase(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

// `folders` holds the download_path_key of every folder in `profiles`, so a 1 MiB file of
// tens of thousands of profiles is not compared pair by pair.
void end_section(std::optional<Section>& section, const std::string& base, std::vector<FirefoxProfile>& profiles,
                 std::unordered_set<std::string>& folders) {
  // Also reached at the first header of the file, when no section is open yet.
  if (!section || !section->path) {
    section.reset();
    return;
  }
  std::string folder = section->relative ? base + "/" + *section->path : *section->path;
  // The insert fails for a folder already listed, so the first entry keeps its name and a later
  // duplicate is dropped.
  if (folders.insert(download_path_key(folder)).second) {
    profiles.push_back(FirefoxProfile{std::move(section->name), std::move(folder)});
  }
  section.reset();
}

// The line must contain '=': without one, equals + 1 wraps to 0 and the whole line would become
// the value. Only the first '=' splits, so "Path=a=b" gives "a=b". A repeated key overwrites the
// earlier one.
void take_key(Section& section, std::string_view line) {
  size_t equals = line.find('=');
  std::string_view key = text::trim_white_space(line.substr(0, equals));
  std::string_view value = text::trim_white_space(line.substr(equals + 1));
  if (key == "IsRelative") {
    // Any value but "0" counts as relative, an empty one too.
    section.relative = value != "0";
  } else if (key == "Name") {
    section.name = std::string(text::first_chars(value, 80));
  } else if (key == "Path") {
    section.path = std::string(value);
  }
}

}  // namespace

void parse_profiles_ini(std::string_view text, const std::string& base, std::vector<FirefoxProfile>& profiles) {
  std::unordered_set<std::string> folders;
  // Profiles the caller already holds count as known, so this file cannot add their folders again.
  for (const FirefoxProfile& known : profiles) folders.insert(download_path_key(known.folder));
  std::optional<Section> section;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim_white_space(line);
    if (line.starts_with('[')) {
      // Any header closes the open section, so keys under a header of another kind are ignored.
      end_section(section, base, profiles, folders);
      if (starts_with_ascii_nocase(line, "[profile")) section.emplace();
    } else if (section && line.find('=') != std::string_view::npos) {
      take_key(*section, line);
    }
  }
  // No header follows the last section, so it is added here.
  end_section(section, base, profiles, folders);
}

}  // namespace kv::import
