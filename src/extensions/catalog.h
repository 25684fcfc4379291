// The records of the signed extension catalog and the status of its fetch.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// One catalog entry, members in declaration order (also the positional form's order).
struct Entry {
  std::string slug;
  std::string name;
  std::map<std::string, std::string> summary;  // language code -> text, sorted by key
  std::string homepage;
  std::string license;
  std::string version;
  std::string url;     // the package (a ZIP archive)
  std::string sha256;  // hexadecimal digest of the package
  std::string signature;
  uint64_t size = 0;  // bytes; 0 means unknown
  // Absent, or the icon address (null is kept as present-but-null for the page).
  std::optional<std::optional<std::string>> icon;
};

struct Catalog {
  std::vector<Entry> extensions;
};

// One of "idle", "loading", "ready", "error".
using CatalogStatus = const char*;

inline constexpr CatalogStatus kCatalogIdle = "idle";
inline constexpr CatalogStatus kCatalogLoading = "loading";
inline constexpr CatalogStatus kCatalogReady = "ready";
inline constexpr CatalogStatus kCatalogError = "error";

}  // namespace kv
