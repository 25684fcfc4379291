// The user's preferences: the Settings record, its defaults, the normaliser every record passes
// before use, and settings.json in the roaming data folder. Held in AppState on the event-loop
// thread; the functions here are pure or touch only settings.json.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kv::json {
struct Value;
}

namespace kv {

// Members in declaration order, which is also the key order of settings.json.
struct Settings {
  bool onboarded = false;
  std::string theme = "dark";        // "system", "light", "dark"
  std::string accent = "korvel";     // one of kAccents
  std::string ui_lang;               // empty or 1-16 of [A-Za-z0-9_-]
  std::string content_lang;          // as ui_lang
  std::string region = "wt-wt";      // 1-16 of [A-Za-z0-9_-]
  std::string safe_search = "moderate";  // "off", "moderate", "strict"
  std::string homepage;              // trimmed, at most 2,048 characters
  bool bookmarks_bar = true;
  bool restore_session = true;
  bool clear_on_exit = false;
  bool https_upgrade = true;
  bool suggestions = true;
  bool favicons = true;
  double default_zoom = 1.0;         // 0.5 to 3.0
  bool auto_update = true;

  bool operator==(const Settings&) const = default;
};

inline constexpr std::string_view kSettingsFile = "settings.json";  // in the roaming data folder
inline constexpr std::size_t kSettingsFieldCount = 16;
inline constexpr std::size_t kHomepageMaxChars = 2048;

Settings settings_default();

// Brings every member into its allowed set (rules independent of each other). Never fails.
void normalize_settings(Settings& settings);

// Member number 0-15 of the key (exact, case-sensitive), or 16 for any other key.
std::size_t match_settings_field(std::string_view key);

// Reads a record from a JSON value: object (absent members take their defaults) or array
// (missing trailing members take their defaults, more than 16 is an error). Not normalised.
Result<Settings> read_settings_value(const json::Value& value);
// The same from a whole text, read strictly.
Result<Settings> read_settings_json(std::string_view text);

// The exact text of settings.json for `settings`.
std::string settings_json(const Settings& settings);

// settings.json from `folder`; the defaults when it is missing, unreadable or rejected.
// Always normalised; never writes. `rejected` (when given) tells whether an existing file was
// refused: the first save keeps it as settings.bad.
Settings load_settings(const std::string& folder, bool* rejected = nullptr);

// Writes settings.json into `folder` (created when missing) through a temporary file; a file
// refused at load (`*rejected`) is kept as settings.bad first. A failure leaves the previous
// file and writes one line to standard error.
void save_settings_file(const std::string& folder, const Settings& settings, bool* rejected = nullptr);

// Removes settings.bad (the wipe of browsing data).
void remove_rejected_settings_copy(const std::string& folder);

}  // namespace kv
