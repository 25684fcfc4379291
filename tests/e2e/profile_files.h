// The profile folder around a browser run: settings written before it, and what the closed
// browser left (the session and store files, read with the program's own readers; plain files
// byte for byte).
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser_process.h"
#include "store/session.h"
#include "store/settings.h"
#include "store/store.h"
#include "x11_close.h"

namespace kv {

// Readable failure messages for the session read back.
inline void PrintTo(const Session& session, std::ostream* out) {
  *out << "{tabs:";
  for (const auto& tab : session.tabs) *out << " " << tab;
  *out << "; active " << session.active << "}";
}

}  // namespace kv

namespace kv::e2e {

// The file's bytes; none when it cannot be read.
inline std::optional<std::string> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::optional<Session> saved_session(const std::string& folder) {
  const auto text = file_bytes(folder + "/session.json");
  if (!text) return std::nullopt;
  auto session = read_session_json(*text);
  if (!session.ok()) return std::nullopt;
  return *session;
}

inline std::vector<Visit> saved_history(const std::string& folder) {
  const auto text = file_bytes(folder + "/history.json");
  if (!text) return {};
  auto history = read_history_json(*text);
  return history.ok() ? *history : std::vector<Visit>{};
}

inline std::vector<SavedDownload> saved_downloads(const std::string& folder) {
  const auto text = file_bytes(folder + "/downloads.json");
  if (!text) return {};
  auto downloads = read_saved_downloads_json(*text);
  return downloads.ok() ? *downloads : std::vector<SavedDownload>{};
}

// Settings for a profile past its first run that asks no service on the internet.
inline void write_offline_settings(const std::string& profile) {
  std::filesystem::create_directories(profile);
  Settings settings;
  settings.onboarded = true;
  settings.suggestions = false;
  settings.favicons = false;
  settings.auto_update = false;
  std::ofstream(profile + "/settings.json", std::ios::binary) << settings_json(settings);
}

// Closes the browser's window as its close button would and waits for the process to end.
inline std::optional<int> close_browser(BrowserProcess& browser) {
  for (int tries = 0; tries < 50 && request_window_close(browser.pid()) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return browser.wait(std::chrono::seconds(60));
}

}  // namespace kv::e2e
