// The rules of the extension side panel that need no web view: which extension an address
// belongs to, which messages of a panel page reach the browser, and where the panel may
// navigate. Pure; any thread (the panel's callbacks run them on the loop thread).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::size_t kMaxPanelMessageBytes = 8'191;

// "chrome-extension://<id>/": every page of the extension starts with it.
std::string extension_origin_prefix(const std::string& id);
std::string extension_popup_url(const std::string& id, const std::string& popup);

// True for addresses starting with "https://" or "http://".
bool starts_with_web_scheme(std::string_view url);

// The slug of the loaded extension (slug -> id) whose page `url` is. Addresses holding ".." or
// a control character (below U+0020, U+007F to U+009F) never match.
std::optional<std::string> extension_slug_for_loaded_url(const std::map<std::string, std::string>& loaded,
                                                         std::string_view url);

// The UI command text for a message a panel page posted, or none when it is dropped: the page
// must be the extension's own, the body at most 8,191 bytes of a JSON object whose "t" is
// "extPopout", "extPopoutClose" or "extTab". The command carries only "t" and "url".
std::optional<std::string> panel_message_command(const std::string& origin_prefix, std::string_view source_url,
                                                 std::string_view body);

enum class PanelNavigation { kAllow, kOpenInTab, kCancel };

// The extension's own pages load in the panel; web addresses open in a tab; nothing else loads.
PanelNavigation panel_navigation(const std::string& origin_prefix, std::string_view url);

}  // namespace kv
