// Fetching the catalog from the update server ("<base>/api/extensions", 20 seconds, at most
// 4 MiB) and keeping the entries that pass the entry check, in document order. Any thread (the
// fetch worker).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "extensions/catalog.h"

namespace kv {

inline constexpr uint64_t kMaxCatalogBytes = 4'194'304;

// The verified entries (possibly none), or the client's, "HTTP <status>" or the reader's text.
Result<std::vector<Entry>> fetch_store_catalog(const std::string& base_url);

// The entries of `entries` that verify, in order; the others are dropped without a report.
std::vector<Entry> verified_store_entries(std::vector<Entry> entries);

}  // namespace kv
