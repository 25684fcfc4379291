// Room pages: the internal pages: the server of the compiled-in pages and the new-tab data.
//
// The internal pages server: answers every request on the internal origin
// "https://korvel.localhost" from the pages compiled into the program, builds the two generated
// scripts (i18n.js with every string catalog, keys.js with the shortcut table) and writes the
// current new-tab data into the new-tab page. Keeps no state of its own; the handler runs on the
// event-loop thread and reads the shared new-tab text under its lock.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "main/app/locked_text.h"
#include "platform/types.h"
#include "platform/web_view.h"

namespace kv {

// The interface languages, in catalog order: i18n.js, the UI state's "langs" and every list of
// languages use this order.
inline constexpr std::array<std::string_view, 15> kUiLanguages = {
    "fr", "en", "es", "de", "it", "pt", "nl", "pl", "tr", "ru", "uk", "ja", "zh", "ko", "ar"};

// One entry of the served asset table.
struct UiAsset {
  std::string_view name;          // matched byte for byte
  std::string_view content_type;  // the value of the content-type header
};

// Every name the server answers, in table order (stored files, then the two generated scripts).
std::span<const UiAsset> ui_asset_table();

// The content type a stored file gets from the text after the last "." of its name.
std::string_view content_type_for_name(std::string_view name);

// The asset name a request address designates: its path without the query, every leading "/"
// removed, "newtab.html" when nothing is left. No decoding and no "." or ".." resolution.
std::string_view ui_asset_name(std::string_view url);

// The one content security policy sent with every found asset.
std::string_view ui_content_security_policy();

// The shortcut table's JSON text exactly as stored (one line, chord -> action name).
std::string_view shortcut_table_text();

// "window.I18N={...};" with every catalog in catalog order.
std::string build_i18n_script();
// "window.KV_KEYS=" + the shortcut table + ";".
std::string build_keys_script();

// The new-tab data made safe inside an inline script: every "</" becomes "<\/" and every "<"
// is written as "\u003c", so neither "</script>" nor "<!--<script>" in a title can end or
// derail the script; the JavaScript value is unchanged.
std::string escape_newtab_data(std::string_view data);
// The new-tab template with every "__NEWTAB_DATA__" replaced by `data` in one pass.
std::string fill_newtab_template(std::string_view page, std::string_view data);

// The answer to one request on the internal origin. `url` is in its internal form
// ("https://korvel.localhost/..."); only its path is read.
platform::SchemeResponse serve_ui_asset(const std::string& url, const LockedText& newtab_data);

// The scheme handler for one web view, holding its share of the new-tab text.
platform::SchemeHandler make_ui_asset_handler(std::shared_ptr<LockedText> newtab_data);

}  // namespace kv
