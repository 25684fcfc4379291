/*
 * Converts the Settings record to and from JSON through one field table, shared by the reader, the
 * writer and the key matcher, and keeps it in settings.json. Loading passes the file's text
 * through the strict reader and then the normaliser; saving writes the record as it stands,
 * without normalising. The flag that load_settings sets goes back into save_settings_file, so that
 * a refused file is kept before it is overwritten.
 */
#include "store/settings.h"

#include "base/json/record.h"
#include "base/text/utf8.h"
#include "store/profile_file.h"

namespace kv {

template <>
struct json::RecordFields<Settings> {
  // Every member is optional: an absent one keeps its default.
  static constexpr auto fields = std::tuple{
      optional_field("onboarded", &Settings::onboarded),
      optional_field("theme", &Settings::theme),
      optional_field("accent", &Settings::accent),
      optional_field("ui_lang", &Settings::ui_lang),
      optional_field("content_lang", &Settings::content_lang),
      optional_field("region", &Settings::region),
      optional_field("safe_search", &Settings::safe_search),
      optional_field("homepage", &Settings::homepage),
      optional_field("bookmarks_bar", &Settings::bookmarks_bar),
      optional_field("restore_session", &Settings::restore_session),
      optional_field("clear_on_exit", &Settings::clear_on_exit),
      optional_field("https_upgrade", &Settings::https_upgrade),
      optional_field("suggestions", &Settings::suggestions),
      optional_field("favicons", &Settings::favicons),
      optional_field("default_zoom", &Settings::default_zoom),
      optional_field("auto_update", &Settings::auto_update),
  };
};

// Stops the build when the table and kSettingsFieldCount drift apart; a member added to Settings
// alone is not noticed here.
static_assert(json::detail::field_count<Settings>() == kSettingsFieldCount);

Settings settings_default() { return Settings{}; }

std::size_t match_settings_field(std::string_view key) { return json::match_field<Settings>(key); }

Result<Settings> read_settings_value(const json::Value& value) { return json::decode_value<Settings>(value); }

Result<Settings> read_settings_json(std::string_view text) { return json::read_document<Settings>(text); }

std::string settings_json(const Settings& settings) {
  Result<std::string> text = json::write_document(settings);
  if (text) return std::move(*text);
  // Texts read from JSON are always valid UTF-8; one set from elsewhere is repaired rather than
  // losing the whole file.
  Settings repaired = settings;
  // The text members of Settings; a new one has to join this list to be repaired.
  for (std::string* member : {&repaired.theme, &repaired.accent, &repaired.ui_lang, &repaired.content_lang,
                              &repaired.region, &repaired.safe_search, &repaired.homepage}) {
    *member = text::to_valid_utf8(*member);
  }
  Result<std::string> again = json::write_document(repaired);
  return again ? std::move(*again) : std::string();
}

Settings load_settings(const std::string& folder, bool* rejected) {
  Settings settings;
  bool refused = false;
  ProfileFileRead file = read_profile_file(folder, kSettingsFile);
  if (file.status == ProfileFileRead::Status::kRead) {
    Result<Settings> read = read_settings_json(file.text);
    // A text that fails to decode leaves `settings` at its defaults, since the record is replaced
    // only as a whole.
    refused = !read;
    if (read) settings = std::move(*read);
  } else {
    // A missing file is no refusal, so a first start reports false.
    refused = file.status == ProfileFileRead::Status::kUnreadable;
  }
  if (rejected) *rejected = refused;
  // A value outside its range does not refuse the file: a default_zoom of 5.0 decodes and becomes
  // 1.0 here.
  normalize_settings(settings);
  return settings;
}

void save_settings_file(const std::string& folder, const Settings& settings, bool* rejected) {
  (void)save_profile_file(folder, kSettingsFile, settings_json(settings), rejected);
}

void remove_rejected_settings_copy(const std::string& folder) { remove_rejected_file(folder, kSettingsFile); }

}  // namespace kv
