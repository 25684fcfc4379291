// The files compiled into the program from this folder: the pages, style sheets, scripts, icon
// and fonts served on the internal origin, and the inputs of the generated scripts (the string
// catalogs "i18n/<lang>.json" and the shortcut table "shortcuts.json"). The bytes live in the
// program's read-only data for the life of the process; any thread may read them.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace kv::pages {

struct EmbeddedAsset {
  std::string_view name;   // the path under pages/, e.g. "fonts/inter-latin.woff2"
  std::string_view bytes;  // the file's exact contents (empty for a missing font)
};

// The asset stored under exactly this name (byte for byte, case-sensitive), or none.
std::optional<EmbeddedAsset> find_embedded_asset(std::string_view name);

// Every embedded asset, in build order.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace kv::pages
