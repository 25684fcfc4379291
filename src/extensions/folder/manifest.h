// What the program takes from an extension's manifest.json: its version, its display name
// (localised through _locales/<locale>/messages.json for "__MSG_key__" names) and its popup
// page. Pure apart from reading the folder; any thread.
#pragma once

#include <optional>
#include <string>

namespace kv {

struct ExtensionManifestInfo {
  std::string version;
  std::string name;
  std::optional<std::string> popup;  // relative to the folder
};

// None when manifest.json is unreadable, not a JSON object, or has no text "version".
std::optional<ExtensionManifestInfo> read_extension_manifest(const std::string& folder);

}  // namespace kv
