#include "import/import_browser_data.h"

namespace kv::import {

Result<ImportResult> import_browser_data(const ImportSource& source, ImportSwitches switches,
                                         const std::string& temp_parent, ReadLimits limits) {
  if (source.engine == BrowserEngine::Firefox) return import_firefox_data(source.path, switches, temp_parent, limits);
  return import_chromium_data(source.path, switches, temp_parent, limits);
}

}  // namespace kv::import
