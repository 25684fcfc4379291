/*
 * Builds the web view's command-line switches; the content language takes precedence over the UI
 * language for Accept-Language.
 */
#include <string>

#include "main/tabs/tabs.h"

namespace kv {

std::string browser_arguments(const Settings& settings) {
  std::string args = "--disable-features=msWebOOUI,msPdfOOUI";
  const std::string& tag = !settings.content_lang.empty() ? settings.content_lang : settings.ui_lang;
  if (!tag.empty()) {
    const std::string primary = tag.substr(0, tag.find('-'));
    // "de-AT" gives "de-AT,de;q=0.9,en;q=0.8", while "en-US" gives "en-US,en;q=0.9".
    std::string list = tag;
    if (primary != tag) list += "," + primary + ";q=0.9";
    if (primary != "en") list += ",en;q=0.8";
    args += " --accept-lang=" + list;
  }
  if (!settings.ui_lang.empty()) args += " --lang=" + settings.ui_lang;
  return args;
}

}  // namespace kv
