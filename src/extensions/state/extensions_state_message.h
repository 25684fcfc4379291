// The {"t":"extensions"} message: the whole extension state for the UI page, rebuilt at every
// change. Members of every object are in byte order of their names. The catalog lists one entry
// per slug (the one an install would take) and never its address, digest or signature. Pure;
// any thread (the loop thread builds it).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/catalog.h"
#include "extensions/installed_extension.h"

namespace kv {

struct ExtensionStateView {
  bool supported = false;  // the engine can run extensions
  CatalogStatus status = kCatalogIdle;
  const std::vector<Entry>& catalog;
  const std::vector<InstalledExtension>& installed;
  const std::map<std::string, std::string>& loaded;  // slug -> id
  const std::set<std::string>& busy;
  const std::set<std::string>& staged;
  const std::optional<std::string>& open;  // the slug shown in the side panel
};

nlohmann::json extensions_state_message(const ExtensionStateView& view);

}  // namespace kv
