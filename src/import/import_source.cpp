/*
 * Maps an engine to its two fixed spellings; any value other than Firefox reads as Chromium.
 */
#include "import/import_source.h"

namespace kv {

const char* engine_display_name(BrowserEngine engine) {
  return engine == BrowserEngine::Firefox ? "Firefox" : "Chromium";
}

const char* engine_message_name(BrowserEngine engine) {
  return engine == BrowserEngine::Firefox ? "firefox" : "chromium";
}

}  // namespace kv
