/*
 * Turns an extension folder's manifest into the few values the program shows or opens. The
 * manifest is parsed once and checked as a whole, then the version, name and popup are each taken
 * from that one parsed value. Only a missing version or a refused manifest fails the read; an
 * unusable name or popup falls back to an empty string, the bare message key or none. A second
 * file is read only when the name is a message reference.
 */
#include "extensions/folder/manifest.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "base/json/strict_reader.h"
#include "extensions/folder/file_text.h"

namespace kv {

namespace {

constexpr std::string_view kMessagePrefix = "__MSG_";
constexpr std::string_view kMessageSuffix = "__";

std::optional<json::Value> read_json_file(const std::string& path) {
  const auto text = read_file_text(path);
  if (!text) return std::nullopt;
  // An unreadable file and invalid JSON both end as none, so callers handle a single kind of
  // failure.
  Result<json::Value> value = json::parse_strict(*text);
  if (!value) return std::nullopt;
  return std::move(value).value();
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only A-Z are folded ('A' is 65, 65 + 32 = 97 is 'a'); bytes of non-ASCII characters
           // must match exactly.
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

bool is_locale_name(std::string_view locale) {
  // The locale becomes part of a file path. With "/" and "." excluded, a value such as "../x"
  // cannot lead out of _locales; a name written with "-" is refused too.
  return std::all_of(locale.begin(), locale.end(), [](char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// The message text of `key` in the manifest's default locale, or the bare key.
std::string localised_name(const std::string& folder, const json::Value& manifest, const std::string& key) {
  const json::Value* locale_value = manifest.find("default_locale");
  const std::string* given = locale_value ? locale_value->as_string() : nullptr;
  // "en" stands in both when default_locale is absent and when it is not a string.
  const std::string locale = given ? *given : "en";
  if (!is_locale_name(locale)) return key;
  const auto messages = read_json_file(folder + "/_locales/" + locale + "/messages.json");
  const json::Object* object = messages ? messages->as_object() : nullptr;
  if (!object) return key;
  // The first match in byte order of the member names, whatever their order in the file.
  const json::Member* match = nullptr;
  for (const json::Member& member : *object) {
    // For the key "appname" with members "appName" and "AppName", the second wins, since 'A' sorts
    // before 'a'. The strict "<" keeps the earlier of two equal names.
    if (equals_ignoring_ascii_case(member.key, key) && (!match || member.key < match->key)) {
      match = &member;
    }
  }
  const json::Value* message = match ? match->value.find("message") : nullptr;
  const std::string* text = message ? message->as_string() : nullptr;
  return text ? *text : key;
}

std::string manifest_name(const std::string& folder, const json::Value& manifest) {
  const json::Value* name_value = manifest.find("name");
  const std::string* name = name_value ? name_value->as_string() : nullptr;
  if (!name) return "";
  // 8 is the prefix (6) plus the suffix (2). Without the size test "__MSG__" (7) would pass, as
  // its underscores serve both ends, and the length computed below would wrap around.
  const bool localised = name->size() >= 8 && name->starts_with(kMessagePrefix) && name->ends_with(kMessageSuffix);
  if (!localised) return *name;
  const std::string key =
      name->substr(kMessagePrefix.size(), name->size() - kMessagePrefix.size() - kMessageSuffix.size());
  return localised_name(folder, manifest, key);
}

std::optional<std::string> manifest_popup(const json::Value& manifest) {
  const json::Value* action = manifest.find("action");
  // The older member counts only when "action" is absent; an "action" that is present but holds no
  // popup does not fall through to it.
  if (!action) action = manifest.find("browser_action");
  const json::Value* popup_value = action && action->as_object() ? action->find("default_popup") : nullptr;
  const std::string* popup = popup_value ? popup_value->as_string() : nullptr;
  if (!popup) return std::nullopt;
  // Leading slashes are dropped to make the path relative to the folder: "//popup.html" becomes
  // "popup.html", and "/" alone means no popup.
  const std::size_t start = popup->find_first_not_of('/');
  if (start == std::string::npos) return std::nullopt;
  std::string rest = popup->substr(start);
  // The test is on the text, not on path segments, so "a..b.html" is refused along with
  // "../b.html"; refusing ":" keeps out anything with a scheme.
  if (rest.find("..") != std::string::npos || rest.find(':') != std::string::npos) return std::nullopt;
  return rest;
}

// Whether an object anywhere in `value` names a member twice; the strict reader bounds the depth.
bool repeats_a_member(const json::Value& value) {
  if (const json::Array* array = value.as_array()) {
    return std::any_of(array->begin(), array->end(), repeats_a_member);
  }
  const json::Object* object = value.as_object();
  if (!object) return false;
  // The set holds views into the member names, which stay valid because `value` is not changed
  // during the walk.
  std::unordered_set<std::string_view> seen;
  for (const json::Member& member : *object) {
    if (!seen.insert(member.key).second || repeats_a_member(member.value)) return true;
  }
  return false;
}

}  // namespace

std::optional<ExtensionManifestInfo> read_extension_manifest(const std::string& folder) {
  const auto manifest = read_json_file(folder + "/manifest.json");
  // A repeated member is refused, not read first-wins: the background wrapper reads the same file.
  if (!manifest || !manifest->as_object() || repeats_a_member(*manifest)) return std::nullopt;
  const json::Value* version_value = manifest->find("version");
  const std::string* version = version_value ? version_value->as_string() : nullptr;
  if (!version) return std::nullopt;
  return ExtensionManifestInfo{*version, manifest_name(folder, *manifest), manifest_popup(*manifest)};
}

}  // namespace kv
