// Profiles of other browsers found on the machine, and what an import read from one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/store.h"

namespace kv {

enum class BrowserEngine : uint8_t { Chromium = 0, Firefox = 1 };

// "Chromium" or "Firefox": the engine's name inside source ids.
const char* engine_display_name(BrowserEngine engine);
// "chromium" or "firefox": the engine's name in messages to the UI page.
const char* engine_message_name(BrowserEngine engine);

struct ImportSource {
  std::string id;       // engine display name, ":", profile folder path
  std::string browser;  // display name of the browser
  std::string profile;  // display name of the profile; may be empty
  std::string path;     // the profile folder; never sent to the UI page
  BrowserEngine engine = BrowserEngine::Chromium;
  bool bookmarks = false;
  bool history = false;
  bool downloads = false;
};

struct ImportResult {
  std::vector<Bookmark> bookmarks;
  std::vector<Visit> history;
  std::vector<SavedDownload> downloads;
};

// Which lists an import reads.
struct ImportSwitches {
  bool bookmarks = false;
  bool history = false;
  bool downloads = false;

  bool any() const { return bookmarks || history || downloads; }
};

}  // namespace kv
