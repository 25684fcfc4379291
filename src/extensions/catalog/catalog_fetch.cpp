/*
 * Downloads the store's catalog with one request, reports a failed transfer, a status other than
 * 200 or an unreadable body as an error, and passes on only the entries that verify_store_entry
 * accepts.
 */
#include "extensions/catalog/catalog_fetch.h"

#include <chrono>

#include "extensions/catalog/catalog_reader.h"
#include "extensions/catalog/store_entry_check.h"
#include "update/http_agent.h"

namespace kv {

std::vector<Entry> verified_store_entries(std::vector<Entry> entries) {
  std::vector<Entry> kept;
  for (Entry& entry : entries) {
    // A refused entry is left out without failing the others, so a successful fetch may return an
    // empty list.
    if (verify_store_entry(entry)) kept.push_back(std::move(entry));
  }
  return kept;
}

Result<std::vector<Entry>> fetch_store_catalog(const std::string& base_url) {
  HttpAgent agent = build_http_agent(std::chrono::seconds(20));
  Result<HttpResponse> response = agent.get(base_url + "/api/extensions", kMaxCatalogBytes);
  if (!response) return make_error(response.error());
  if (response->status() != 200) return make_error("HTTP " + std::to_string(response->status()));
  Result<std::vector<Entry>> entries = read_store_entries_from_slice(response->body);
  if (!entries) return entries;
  return verified_store_entries(std::move(entries).value());
}

}  // namespace kv
