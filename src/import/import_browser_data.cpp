/*
 * Picks the reader by the source's engine: Firefox has its own, and other values go to the
 * Chromium reader.
 */
#include "import/import_browser_data.h"

namespace kv::import {

Result<ImportResult> import_browser_data(const ImportSource& source, ImportSwitches switches,
                                         const std::string& temp_parent) {
  if (source.engine == BrowserEngine::Firefox) return import_firefox_data(source.path, switches, temp_parent);
  return import_chromium_data(source.path, switches, temp_parent);
}

}  // namespace kv::import
