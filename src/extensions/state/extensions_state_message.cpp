/*
 * Turns borrowed views of the extension state into one JSON document. Catalog entries are reduced
 * to one per slug before conversion, and each installed extension is looked up by slug in the
 * loaded and staged collections to give its flags. Values are copied into the result, so it does
 * not depend on the view afterwards.
 */
#include "extensions/state/extensions_state_message.h"

#include "extensions/catalog/catalog_choice.h"

namespace kv {

namespace {

nlohmann::json catalog_entry_object(const Entry& entry) {
  // Made an object explicitly, so an entry without summaries gives {} and not null.
  nlohmann::json summary = nlohmann::json::object();
  for (const auto& [language, text] : entry.summary) summary[language] = text;
  // "icon" becomes null when either of its two levels is empty.
  return {{"slug", entry.slug},
          {"name", entry.name},
          {"summary", std::move(summary)},
          {"homepage", entry.homepage},
          {"license", entry.license},
          {"version", entry.version},
          {"size", entry.size},
          {"icon", entry.icon && *entry.icon ? nlohmann::json(**entry.icon) : nlohmann::json(nullptr)}};
}

nlohmann::json installed_object(const InstalledExtension& extension, const ExtensionStateView& view) {
  return {{"slug", extension.slug},
          {"name", extension.name},
          {"version", extension.version},
          {"ready", view.loaded.contains(extension.slug)},
          {"openable", extension.popup.has_value()},
          {"staged", view.staged.contains(extension.slug)}};
}

}  // namespace

nlohmann::json extensions_state_message(const ExtensionStateView& view) {
  // An empty list is sent as [], which a default JSON value would not give.
  nlohmann::json catalog = nlohmann::json::array();
  for (const Entry* entry : newest_catalog_entries(view.catalog)) catalog.push_back(catalog_entry_object(*entry));
  nlohmann::json installed = nlohmann::json::array();
  for (const InstalledExtension& extension : view.installed) installed.push_back(installed_object(extension, view));
  nlohmann::json busy = nlohmann::json::array();
  for (const std::string& slug : view.busy) busy.push_back(slug);
  return {{"t", "extensions"},
          {"supported", view.supported},
          {"status", view.status},
          {"catalog", std::move(catalog)},
          {"installed", std::move(installed)},
          {"busy", std::move(busy)},
          {"open", view.open ? nlohmann::json(*view.open) : nlohmann::json(nullptr)}};
}

}  // namespace kv
