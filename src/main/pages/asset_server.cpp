/*
 * Answers requests for the internal pages from data compiled into the program. A request address
 * is reduced to an asset name, the name is looked up in a fixed table, and the body is either the
 * stored bytes, a script generated on the spot or the new-tab page with its data filled in. The
 * only input that changes between requests is the shared new-tab text, which is copied under its
 * lock for each new-tab request.
 */
#include "main/pages/asset_server.h"

#include <new>
#include <optional>
#include <utility>

#include "base/text/utf8.h"
#include "pages/embedded_assets.h"

#ifndef KV_FAVICON_ORIGIN
#error "KV_FAVICON_ORIGIN is set by the build (pages/CMakeLists.txt)"
#endif

namespace kv {
namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kCss = "text/css";
constexpr std::string_view kJavaScript = "text/javascript";
constexpr std::string_view kPng = "image/png";
constexpr std::string_view kWoff2 = "font/woff2";

// These names are used both in the table and in build_response, so a generated asset cannot be
// listed under one name and tested under another.
constexpr std::string_view kI18nScript = "i18n.js";
constexpr std::string_view kKeysScript = "keys.js";
constexpr std::string_view kNewTabPage = "newtab.html";
constexpr std::string_view kNewTabPlaceholder = "__NEWTAB_DATA__";

// Acts as the allow-list: a name absent here gets a 404 even when such a file is embedded.
// "shortcuts.json" and the "i18n/" catalogs are read internally but not served under their own
// names.
constexpr UiAsset kUiAssetTable[] = {
    {"chrome.html", kHtml},
    {"chrome.css", kCss},
    {"chrome.js", kJavaScript},
    {"newtab.html", kHtml},
    {"newtab.css", kCss},
    {"newtab.js", kJavaScript},
    {"shared.js", kJavaScript},
    {"shared.css", kCss},
    {"icon.png", kPng},
    {"fonts/inter-latin.woff2", kWoff2},
    {"fonts/inter-latin-ext.woff2", kWoff2},
    {"fonts/orbitron-latin.woff2", kWoff2},
    {"fonts/space-mono-400.woff2", kWoff2},
    {"fonts/space-mono-700.woff2", kWoff2},
    {kI18nScript, kJavaScript},
    {kKeysScript, kJavaScript},
};

// Adjacent literals join into one header value, so the origin macro must itself be a string
// literal and each directive needs its own "; ". Inline scripts must stay allowed because the
// new-tab data is written into one.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "img-src 'self' " KV_FAVICON_ORIGIN " data:; "
    "style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'unsafe-inline'; "
    "font-src 'self'; "
    "connect-src 'self'; "
    "frame-ancestors 'none'";

const UiAsset* find_ui_asset(std::string_view name) {
  for (const UiAsset& asset : kUiAssetTable) {
    if (asset.name == name) return &asset;
  }
  return nullptr;
}

// An unknown name gives an empty view rather than an error; build_i18n_script relies on this to
// fall back to "{}".
std::string_view embedded_bytes(std::string_view name) {
  std::optional<pages::EmbeddedAsset> asset = pages::find_embedded_asset(name);
  return asset ? asset->bytes : std::string_view();
}

// "no-store" matters for the new-tab page, whose body changes with the data: a cached copy would
// show old tiles.
platform::SchemeResponse found_response(std::string_view content_type, std::string body) {
  platform::SchemeResponse response;
  response.status = 200;
  response.headers = {
      {"content-type", std::string(content_type)},
      {"content-security-policy", std::string(kContentSecurityPolicy)},
      {"cache-control", "no-store"},
      {"x-content-type-options", "nosniff"},
  };
  response.body = std::move(body);
  return response;
}

platform::SchemeResponse not_found_response() {
  platform::SchemeResponse response;
  response.status = 404;
  response.headers = {{"content-type", "text/plain"}};
  response.body = "Not found";
  return response;
}

std::string newtab_page_body(const LockedText& newtab_data) {
  // LockedText copies under its lock and releases it before returning; a std::mutex cannot be
  // left abandoned, so the copy is always the last text written whole.
  std::string data = newtab_data.get();
  // Only the data is escaped, and before it is inserted; escaping the filled page would destroy
  // its own tags.
  return fill_newtab_template(embedded_bytes(kNewTabPage), escape_newtab_data(data));
}

platform::SchemeResponse build_response(std::string_view name, const LockedText& newtab_data) {
  // The table is checked before the generated names, so those need an entry too, which also
  // supplies their content type.
  const UiAsset* asset = find_ui_asset(name);
  if (asset == nullptr) return not_found_response();
  if (name == kI18nScript) return found_response(asset->content_type, build_i18n_script());
  if (name == kKeysScript) return found_response(asset->content_type, build_keys_script());
  if (name == kNewTabPage) return found_response(asset->content_type, newtab_page_body(newtab_data));
  return found_response(asset->content_type, std::string(embedded_bytes(name)));
}

}  // namespace

std::span<const UiAsset> ui_asset_table() { return kUiAssetTable; }

// The comparison is case-sensitive: "a.PNG", like a name without a dot, gets the generic binary
// type.
std::string_view content_type_for_name(std::string_view name) {
  size_t dot = name.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (extension == "js") return kJavaScript;
  if (extension == "css") return kCss;
  if (extension == "png") return kPng;
  if (extension == "html") return kHtml;
  if (extension == "woff2") return kWoff2;
  return "application/octet-stream";
}

std::string_view ui_asset_name(std::string_view url) {
  // The path starts after "scheme://authority" (or at the start when there is no authority)
  // and ends at the query or fragment.
  std::string_view path = url;
  if (size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    std::string_view rest = url.substr(scheme_end + 3);
    size_t authority_end = rest.find_first_of("/?#");
    path = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  }
  path = path.substr(0, path.find_first_of("?#"));
  size_t first = path.find_first_not_of('/');
  std::string_view name = first == std::string_view::npos ? std::string_view() : path.substr(first);
  return name.empty() ? kNewTabPage : name;
}

std::string_view ui_content_security_policy() { return kContentSecurityPolicy; }

std::string_view shortcut_table_text() { return embedded_bytes("shortcuts.json"); }

// Catalogs are pasted in as text without parsing, giving {"fr":{...},"en":{...}}; each must
// therefore be valid JSON, or the whole script fails to load.
std::string build_i18n_script() {
  std::string script = "window.I18N={";
  bool first = true;
  for (std::string_view lang : kUiLanguages) {
    std::string name = "i18n/" + std::string(lang) + ".json";
    std::string_view catalog = text::trim_ascii(embedded_bytes(name));
    if (catalog.empty()) catalog = "{}";  // keeps the script valid if a catalog is ever empty
    if (!first) script += ',';
    first = false;
    script += '"';
    script += lang;
    script += "\":";
    script += catalog;
  }
  script += "};";
  return script;
}

// The stored text becomes the right-hand side of the assignment unchanged, so it must be a
// complete JSON value.
std::string build_keys_script() {
  std::string script = "window.KV_KEYS=";
  script += shortcut_table_text();
  script += ';';
  return script;
}

std::string escape_newtab_data(std::string_view data) {
  // A "<" appears in the JSON text only inside strings (it is no structural character and no
  // part of an escape), so "\u003c" and "\/" there keep every value.
  std::string out;
  // The extra eighth is only an estimate: each "<" grows from one character to six, and the string
  // reallocates if more room is needed.
  out.reserve(data.size() + data.size() / 8);
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '<') {
      out += data[i];
      continue;
    }
    out += "\\u003c";
    if (i + 1 < data.size() && data[i + 1] == '/') {
      out += "\\/";
      ++i;
    }
  }
  return out;
}

// With page "x__NEWTAB_DATA__y" and data "{}", the marker is found at 1, "x{}" is written, and the
// search resumes at 16. Only the template is searched, so a bookmark title containing the marker
// is left as it is.
std::string fill_newtab_template(std::string_view page, std::string_view data) {
  std::string out;
  out.reserve(page.size() + data.size());
  size_t from = 0;
  for (size_t at = page.find(kNewTabPlaceholder); at != std::string_view::npos;
       at = page.find(kNewTabPlaceholder, from)) {
    out.append(page.substr(from, at - from));
    out.append(data);
    from = at + kNewTabPlaceholder.size();
  }
  // Writes the text after the last marker, or the whole page when there is none.
  out.append(page.substr(from));
  return out;
}

platform::SchemeResponse serve_ui_asset(const std::string& url, const LockedText& newtab_data) {
  try {
    return build_response(ui_asset_name(url), newtab_data);
  } catch (const std::bad_alloc&) {
    // Building a response can only fail for want of memory: answer empty rather than not at all.
    return platform::SchemeResponse{200, {}, {}};
  }
}

// The handler shares ownership, so the text lives as long as any handler does. The pointer must
// not be null: it is dereferenced on every request, whichever asset is asked for.
platform::SchemeHandler make_ui_asset_handler(std::shared_ptr<LockedText> newtab_data) {
  return [data = std::move(newtab_data)](const std::string& url) {
    return serve_ui_asset(url, *data);
  };
}

}  // namespace kv
