#include "extensions/panel/panel_rules.h"

#include <nlohmann/json.hpp>

#include "base/json/nlohmann_bridge.h"

namespace kv {

namespace {

// Whether the UTF-8 text holds a C0 or C1 control character (or DEL).
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      // U+0085 arrives as C2 85 and is caught here; "é", which is C3 A9, is not.
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

// The closing slash matters to the prefix tests: without it, id "abc" would also match the pages
// of "abcd".
std::string extension_origin_prefix(const std::string& id) { return "chrome-extension://" + id + "/"; }

std::string extension_popup_url(const std::string& id, const std::string& popup) {
  return "chrome-extension://" + id + "/" + popup;
}

bool starts_with_web_scheme(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

std::optional<std::string> extension_slug_for_loaded_url(const std::map<std::string, std::string>& loaded,
                                                         std::string_view url) {
  // Looks at the whole address, so ".." in a query also makes it match no extension.
  if (url.find("..") != std::string_view::npos || has_control_character(url)) return std::nullopt;
  for (const auto& [slug, id] : loaded) {
    if (url.starts_with(extension_origin_prefix(id))) return slug;
  }
  return std::nullopt;
}

std::optional<std::string> panel_message_command(const std::string& origin_prefix, std::string_view source_url,
                                                 std::string_view body) {
  if (!source_url.starts_with(origin_prefix) || body.size() > kMaxPanelMessageBytes) return std::nullopt;
  const Result<nlohmann::json> read = json::parse_message(body);
  if (!read || !read->is_object()) return std::nullopt;
  const nlohmann::json& message = *read;
  const auto t = message.find("t");
  if (t == message.end() || !t->is_string()) return std::nullopt;
  const std::string name = t->get<std::string>();
  if (name != "extPopout" && name != "extPopoutClose" && name != "extTab") return std::nullopt;
  const auto url = message.find("url");
  nlohmann::json command = {{"t", name}, {"url", url != message.end() && url->is_string() ? *url : ""}};
  return command.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

PanelNavigation panel_navigation(const std::string& origin_prefix, std::string_view url) {
  if (url.starts_with(origin_prefix)) return PanelNavigation::kAllow;
  if (starts_with_web_scheme(url)) return PanelNavigation::kOpenInTab;
  // Reached by other extensions' pages and by schemes such as "file:".
  return PanelNavigation::kCancel;
}

}  // namespace kv
