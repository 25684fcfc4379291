/*
 * Looks up "profile", then "info_cache", in a JSON text and maps that object's keys to the names
 * stored under them, cut to 80 characters. Text that does not parse or lacks the object gives an
 * empty map.
 */
#include "base/json/strict_reader.h"
#include "base/text/utf8.h"
#include "import/import_sources.h"

namespace kv::import {

std::map<std::string, std::string> chromium_profile_names(std::string_view local_state) {
  std::map<std::string, std::string> names;
  Result<json::Value> document = json::parse_strict(local_state);
  if (!document) return names;
  const json::Value* profile = document->find("profile");
  const json::Value* cache = profile ? profile->find("info_cache") : nullptr;
  if (!cache || !cache->as_object()) return names;
  for (const json::Member& member : *cache->as_object()) {
    const json::Value* name = member.value.find("name");
    // An entry without a text name is skipped, so its key is absent from the map.
    if (!name || !name->as_string()) continue;
    names[member.key] = std::string(text::first_chars(*name->as_string(), 80));
  }
  return names;
}

}  // namespace kv::import
