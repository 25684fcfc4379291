// One installed extension folder, as the scan of the Extensions folder finds it.
#pragma once

#include <optional>
#include <string>

namespace kv {

struct InstalledExtension {
  std::string slug;                  // the folder name
  std::string name;                  // display name from the manifest; may be empty
  std::string version;               // from the manifest
  std::optional<std::string> popup;  // popup page path relative to the folder
  std::string path;                  // full path of the folder
};

}  // namespace kv
