/*
 * Checks how requests to the built-in pages' origin are answered: an address is reduced to an
 * asset name, the name is looked up in a fixed table, and the response carries a status, headers
 * and a body. Some bodies are embedded bytes, two scripts are built from embedded JSON, and the
 * new-tab page is a template filled with data on each request. Several tests compare the embedded
 * copies with the source tree, so it must be present at run time and unchanged since the build.
 */
#include "main/pages/asset_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "pages/embedded_assets.h"

namespace kv {
namespace {

// Has no slash at the end; callers add the path with its leading "/".
constexpr char kOrigin[] = "https://korvel.localhost";

// Opened in binary mode, so that line endings and font or image bytes are not altered before the
// comparison. A file that cannot be opened gives an empty string, not an error, which is why
// callers check for content or an exact size.
std::string read_source_file(const std::string& relative) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An unknown name gives an empty string, the same as an empty asset. Two missing things would
// therefore compare equal unless one side is checked on its own.
std::string embedded(std::string_view name) {
  auto asset = pages::find_embedded_asset(name);
  return asset ? std::string(asset->bytes) : std::string();
}

// Compares names byte for byte, so a header written in another case counts as missing. The marker
// returned then is no real header value and makes the failure easy to read.
std::string header(const platform::SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

// The text lives only during this call. That is enough because the new-tab page is filled in
// before the response is returned.
platform::SchemeResponse serve(const std::string& url, std::string data = "{}") {
  LockedText text(std::move(data));
  return serve_ui_asset(url, text);
}

// Counts matches that do not overlap: "aa" occurs once in "aaa". The needle must not be empty,
// because the search would then never move forward.
size_t count_of(std::string_view haystack, std::string_view needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

// The name is what remains without the origin, the query or fragment and all leading slashes, so
// "///chrome.html?v=2" gives "chrome.html". If nothing remains, the new-tab page is meant. A slash
// at the end is kept, which makes "chrome.html/" an unknown name.
TEST(AssetServer, RequestAddressesMapToTheirAsset) {
  struct Case {
    const char* url;
    const char* name;  // nullptr: 404
  };
  const Case cases[] = {
      {"https://korvel.localhost/", "newtab.html"},
      {"https://korvel.localhost", "newtab.html"},
      {"https://korvel.localhost/?x=1", "newtab.html"},
      {"https://korvel.localhost?x=1", "newtab.html"},
      {"https://korvel.localhost////", "newtab.html"},
      {"https://korvel.localhost/newtab.html", "newtab.html"},
      // Every leading "/" goes; the query is not part of the name.
      {"https://korvel.localhost///chrome.html?v=2", "chrome.html"},
      {"https://korvel.localhost/chrome.html#top", "chrome.html"},
      {"https://korvel.localhost/fonts/inter-latin.woff2", "fonts/inter-latin.woff2"},
      {"https://korvel.localhost/keys.js", "keys.js"},
      // Names match byte for byte: no case folding, decoding or dot-segment resolution.
      {"https://korvel.localhost/Chrome.html", nullptr},
      {"https://korvel.localhost/chrome%2Ehtml", nullptr},
      {"https://korvel.localhost/fonts/../chrome.html", nullptr},
      {"https://korvel.localhost/./chrome.html", nullptr},
      {"https://korvel.localhost/chrome.html/", nullptr},
      {"https://korvel.localhost/favicon.ico", nullptr},
      {"https://korvel.localhost/fonts/", nullptr},
      // Embedded inputs of the generated scripts are not served themselves.
      {"https://korvel.localhost/i18n/en.json", nullptr},
      {"https://korvel.localhost/shortcuts.json", nullptr},
      {"https://korvel.localhost/icon-64.rgba", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    platform::SchemeResponse response = serve(c.url);
    if (c.name == nullptr) {
      EXPECT_EQ(response.status, 404);
      continue;
    }
    // Asked for separately from the response, so that a wrong name shows up even where two assets
    // share a content type.
    EXPECT_EQ(ui_asset_name(c.url), c.name);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "content-type"), content_type_for_name(c.name));
  }
}

// These are the 13 assets whose stored bytes are sent as they are. The other three of the sixteen
// have bodies made at run time: newtab.html is filled with data, and keys.js and i18n.js are built
// from JSON.
TEST(AssetServer, StoredFilesAreServedByteForByteWithTheirType) {
  struct Case {
    const char* name;
    const char* type;
  };
  const Case cases[] = {
      {"chrome.html", "text/html; charset=utf-8"},
      {"chrome.css", "text/css"},
      {"chrome.js", "text/javascript"},
      {"newtab.css", "text/css"},
      {"newtab.js", "text/javascript"},
      {"shared.js", "text/javascript"},
      {"shared.css", "text/css"},
      {"icon.png", "image/png"},
      {"fonts/inter-latin.woff2", "font/woff2"},
      {"fonts/inter-latin-ext.woff2", "font/woff2"},
      {"fonts/orbitron-latin.woff2", "font/woff2"},
      {"fonts/space-mono-400.woff2", "font/woff2"},
      {"fonts/space-mono-700.woff2", "font/woff2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SchemeResponse response = serve(std::string(kOrigin) + "/" + c.name);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "content-type"), c.type);
    // Compared as a boolean, so that a mismatch in a font or image does not print its bytes.
    EXPECT_TRUE(response.body == embedded(c.name));
  }
  // The table is exactly the sixteen served names.
  std::set<std::string> names;
  for (const UiAsset& asset : ui_asset_table()) names.insert(std::string(asset.name));
  // The set drops repeated names, so together with the size of the table this also rules out a
  // name listed twice. Adding a served asset means changing both numbers.
  EXPECT_EQ(names.size(), 16u);
  EXPECT_EQ(ui_asset_table().size(), 16u);
}

// chrome.js and chrome.css are not in the list because they have no single source file; the next
// test compares them with their parts. The JSON files are in it although they are not served under
// their own names.
TEST(AssetServer, EmbeddedPagesEqualTheirSourceFiles) {
  const char* files[] = {"chrome.html", "newtab.html", "newtab.css",
                         "newtab.js", "shared.js", "shared.css", "icon.png", "shortcuts.json",
                         "i18n/fr.json", "i18n/en.json", "i18n/ar.json"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    std::string on_disk = read_source_file(std::string("pages/") + name);
    // Without this, a missing source file and a missing asset would both be empty and pass as
    // equal.
    ASSERT_FALSE(on_disk.empty());
    EXPECT_TRUE(embedded(name) == on_disk) << "rebuild: the embedded copy is stale";
  }
  // Every font is a real WOFF2 file: a build without the installed fonts (scripts/setup) embeds
  // empty files and fails here rather than shipping pages without their type.
  for (const UiAsset& asset : ui_asset_table()) {
    // Picks the fonts by content type, so a font added to the table later is checked without a
    // change here.
    if (content_type_for_name(asset.name) != "font/woff2") continue;
    SCOPED_TRACE(asset.name);
    const std::string font = embedded(asset.name);
    ASSERT_GT(font.size(), 1000u) << "not installed: run scripts/setup";
    // The four bytes with which a WOFF2 file begins.
    EXPECT_EQ(font.substr(0, 4), "wOF2");
  }
  EXPECT_FALSE(pages::find_embedded_asset("Chrome.html").has_value());
}

// The UI page's script and style are served as their source parts joined: every part under
// pages/chrome/ is in the served file once and nothing else is.
TEST(AssetServer, ServedUiScriptAndStyleAreTheirPartsJoined) {
  for (const std::string kind : {".js", ".css"}) {
    SCOPED_TRACE(kind);
    const std::string served = embedded("chrome" + kind);
    std::size_t total = 0;
    int parts = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KV_SOURCE_DIR) + "/pages/chrome")) {
      // The folder holds the parts of both kinds, and each pass looks at one of them.
      if (entry.path().extension() != kind) continue;
      SCOPED_TRACE(entry.path().filename().string());
      const std::string part = read_source_file("pages/chrome/" + entry.path().filename().string());
      ASSERT_FALSE(part.empty());
      const std::size_t at = served.find(part);
      EXPECT_NE(at, std::string::npos) << "rebuild: the embedded copy is stale";
      // Looks again from one byte after the first match, so a part that was joined in twice is
      // found.
      if (at != std::string::npos) EXPECT_EQ(served.find(part, at + 1), std::string::npos);
      total += part.size();
      ++parts;
    }
    // Guards against an empty or wrong folder, where the loop would have nothing to compare.
    EXPECT_GT(parts, 1);
    // Every part is present, so equal sizes mean there is nothing besides the parts. With parts of
    // 100 and 50 bytes, one line break added between them would give 151 instead of 150 and fail.
    EXPECT_EQ(served.size(), total);
  }
}

TEST(AssetServer, FoundAssetsCarryTheFourHeadersInOrder) {
  // The full text is repeated here on purpose: a change to the policy has to be made in both
  // places. The favicon origin comes from the build and is the one outside source that images may
  // use.
  const std::string policy = std::string("default-src 'self'; img-src 'self' ") +
                             KV_FAVICON_ORIGIN +
                             " data:; style-src 'self' 'unsafe-inline'; script-src 'self' "
                             "'unsafe-inline'; font-src 'self'; connect-src 'self'; "
                             "frame-ancestors 'none'";
  EXPECT_EQ(ui_content_security_policy(), policy);
  // Covers a stored page, the filled page, both generated scripts and a binary file, so no way of
  // making a body can skip the headers.
  for (const char* path : {"/chrome.html", "/", "/i18n.js", "/keys.js", "/icon.png"}) {
    SCOPED_TRACE(path);
    platform::SchemeResponse response = serve(std::string(kOrigin) + path);
    ASSERT_EQ(response.headers.size(), 4u);
    // Only the name is compared, because the value differs between these paths. The other three
    // headers are the same for each of them.
    EXPECT_EQ(response.headers[0].first, "content-type");
    EXPECT_EQ(response.headers[1], std::make_pair(std::string("content-security-policy"), policy));
    // "no-store" keeps the browser from showing an old copy of a page whose data is filled in on
    // each request. With "nosniff" below, the browser goes by the declared type, so a script with
    // a wrong type would not run.
    EXPECT_EQ(response.headers[2], std::make_pair(std::string("cache-control"), std::string("no-store")));
    EXPECT_EQ(response.headers[3],
              std::make_pair(std::string("x-content-type-options"), std::string("nosniff")));
  }
}

TEST(AssetServer, UnknownNamesGetAPlainNotFound) {
  platform::SchemeResponse response = serve(std::string(kOrigin) + "/favicon.ico");
  EXPECT_EQ(response.status, 404);
  // A response for an unknown name has its content type and nothing else; the three other headers
  // belong to found assets.
  ASSERT_EQ(response.headers.size(), 1u);
  EXPECT_EQ(response.headers[0], std::make_pair(std::string("content-type"), std::string("text/plain")));
  EXPECT_EQ(response.body, "Not found");
}

// Only the text after the last dot counts: "a.min.css" is a style sheet, while "a.js.map" has the
// unknown extension "map". Case matters too, and an unknown, empty or missing extension gets the
// general binary type.
TEST(AssetServer, ContentTypeFollowsTheLastExtension) {
  struct Case {
    const char* name;
    const char* type;
  };
  const Case cases[] = {
      {"a.js", "text/javascript"},       {"a.min.css", "text/css"},
      {"a.png", "image/png"},            {"a.html", "text/html; charset=utf-8"},
      {"a.woff2", "font/woff2"},         {"a.js.map", "application/octet-stream"},
      {"noextension", "application/octet-stream"}, {"a.JS", "application/octet-stream"},
      {"a.", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(content_type_for_name(c.name), c.type);
  }
}

TEST(AssetServer, KeysScriptIsTheStoredTableVerbatim) {
  std::string table = read_source_file("pages/shortcuts.json");
  // The exact size is fixed, so an edit to the shortcut table also needs this number changed, and
  // the two counts below if chords or actions are added or removed.
  EXPECT_EQ(table.size(), 861u);
  EXPECT_EQ(shortcut_table_text(), table);
  platform::SchemeResponse response = serve(std::string(kOrigin) + "/keys.js");
  // The table goes into the script as it stands, including any white space around it, unlike the
  // language catalogs, which are trimmed.
  EXPECT_EQ(response.body, "window.KV_KEYS=" + table + ";");

  // 50 chords naming 37 actions.
  nlohmann::json parsed = nlohmann::json::parse(table);
  EXPECT_EQ(parsed.size(), 50u);
  std::set<std::string> actions;
  // Going through a JSON object yields its values, here the action names. The set is smaller than
  // the table because several chords may name the same action.
  for (const auto& action : parsed) actions.insert(action.get<std::string>());
  EXPECT_EQ(actions.size(), 37u);
}

// Builds the expected script a second time from the files on disk, so both a stale embedded
// catalog and a change in how they are joined are noticed.
TEST(AssetServer, I18nScriptJoinsTheTrimmedCatalogsInCatalogOrder) {
  std::string expected = "window.I18N={";
  for (size_t i = 0; i < kUiLanguages.size(); ++i) {
    std::string catalog = read_source_file("pages/i18n/" + std::string(kUiLanguages[i]) + ".json");
    size_t first = catalog.find_first_not_of(" \t\r\n");
    size_t last = catalog.find_last_not_of(" \t\r\n");
    // For the text {"a":1} and a line break, first is 0 and last is 6, which gives a length of 7
    // without the break. A catalog of nothing but white space becomes "{}", so that the script
    // stays valid.
    std::string trimmed = first == std::string::npos ? "{}" : catalog.substr(first, last - first + 1);
    // The comma goes before every entry but the first, so none is left over at the end.
    if (i > 0) expected += ",";
    expected += "\"" + std::string(kUiLanguages[i]) + "\":" + trimmed;
  }
  expected += "};";
  // Compared as booleans: a mismatch would otherwise print 185 KB.
  EXPECT_TRUE(build_i18n_script() == expected) << "i18n.js differs from the catalogs on disk";

  platform::SchemeResponse response = serve(std::string(kOrigin) + "/i18n.js");
  EXPECT_TRUE(response.body == expected);
  EXPECT_EQ(header(response, "content-type"), "text/javascript");

  // The object between the prefix and the final ";" is JSON with the fifteen languages in order.
  std::string object = expected.substr(std::string("window.I18N=").size());
  // Removes the ";" that ends the script; the closing brace before it belongs to the object.
  object.pop_back();
  // The ordered type keeps the keys as they appear in the text. The plain one would sort them, and
  // the comparison of the order would mean nothing.
  nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(object);
  std::vector<std::string> langs;
  for (const auto& item : parsed.items()) langs.push_back(item.key());
  EXPECT_EQ(langs, std::vector<std::string>(kUiLanguages.begin(), kUiLanguages.end()));
}

TEST(AssetServer, NewTabPageCarriesTheCurrentData) {
  const std::string page = embedded("newtab.html");
  // The tests below look for this statement with the data put in, so the page must contain it in
  // exactly this form and only once.
  ASSERT_EQ(count_of(page, "window.NEWTAB = __NEWTAB_DATA__;"), 1u);

  auto data = std::make_shared<LockedText>("{}");
  // The handler shares the text with the test, which lets the set() below change what the next
  // request gets.
  platform::SchemeHandler handler = make_ui_asset_handler(data);
  for (const char* url : {"https://korvel.localhost/", "https://korvel.localhost",
                          "https://korvel.localhost/?x=1", "https://korvel.localhost/newtab.html"}) {
    SCOPED_TRACE(url);
    platform::SchemeResponse response = handler(url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "content-type"), "text/html; charset=utf-8");
    EXPECT_NE(response.body.find("window.NEWTAB = {};"), std::string::npos);
    EXPECT_EQ(response.body.find("__NEWTAB_DATA__"), std::string::npos);
  }
  // The handler reads the shared text on every request: nothing is cached.
  data->set(R"({"theme":"light"})");
  EXPECT_NE(handler("https://korvel.localhost/").body.find(R"(window.NEWTAB = {"theme":"light"};)"),
            std::string::npos);
  // chrome.html is served unchanged.
  EXPECT_EQ(handler("https://korvel.localhost/chrome.html").body, embedded("chrome.html"));
}

// The data stands inside a script element, where the HTML parser looks for tags before any
// JavaScript is read. It must therefore contain no "<" at all and still have the same value as
// JSON.
TEST(AssetServer, NewTabDataCannotLeaveOrDerailTheInlineScript) {
  struct Case {
    const char* name;
    std::string title;
  };
  const Case cases[] = {
      {"closing script tag", "</script><script>alert(1)</script>"},
      // Regression: "<!--<script>" puts the tokenizer in its double-escaped state, where the
      // page's own "</script>" no longer ends the script; every "<" must be escaped.
      {"comment opener then script", "<!--<script>"},
      {"upper-case closing tag", "</SCRIPT>"},
      {"less-than then slash", "a</b"},
      {"backslash before less-than", "\\</x"},
      {"lone less-than at the end", "x<"},
      {"placeholder text", "__NEWTAB_DATA__"},
      {"non-ASCII", "caf\xc3\xa9 \xe2\x80\xa8"},
  };
  const std::string page = embedded("newtab.html");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A list with one tile whose title is the text under test. The titles have to be valid UTF-8,
    // because dump() throws on anything else.
    nlohmann::json value = {{"tiles", {{{"host", "a.test"}, {"title", c.title}, {"url", "https://a.test/"}}}}};
    std::string data = value.dump();
    std::string escaped = escape_newtab_data(data);
    EXPECT_EQ(escaped.find('<'), std::string::npos);
    // The same value reads back (JSON and JavaScript share these escapes).
    EXPECT_EQ(nlohmann::json::parse(escaped), value);

    // The raw data is passed in, so this shows that serving the page applies the escaping itself
    // and callers need not do it.
    std::string body = serve("https://korvel.localhost/", data).body;
    EXPECT_NE(body.find("window.NEWTAB = " + escaped + ";"), std::string::npos);
    // No markup came in with the data.
    EXPECT_EQ(count_of(body, "<"), count_of(page, "<"));
  }
  // A "</" gets its backslash between the two characters, as well as the escaped "<".
  EXPECT_EQ(escape_newtab_data(R"(["a</b"])"), R"(["a\u003c\/b"])");
  // Both "<" are replaced, but only the slash directly after a "<" gets a backslash; the second
  // slash stays as it is.
  EXPECT_EQ(escape_newtab_data(R"(["<<//"])"), R"(["\u003c\u003c\//"])");
}

TEST(AssetServer, TemplateFillIsOnePass) {
  // All placeholders are filled, not just the first.
  EXPECT_EQ(fill_newtab_template("a __NEWTAB_DATA__ b __NEWTAB_DATA__", "X"), "a X b X");
  // Inserted text is not searched again.
  EXPECT_EQ(fill_newtab_template("[__NEWTAB_DATA__]", "__NEWTAB_DATA__"), "[__NEWTAB_DATA__]");
  // The four underscores in the middle belong to two neighbouring placeholders, two to each. The
  // search has to go on directly after the first match, or the second would be missed.
  EXPECT_EQ(fill_newtab_template("__NEWTAB_DATA____NEWTAB_DATA__", "1"), "11");
  EXPECT_EQ(fill_newtab_template("no placeholder", "1"), "no placeholder");
  // One underscore short of the placeholder, so the text is kept to its end instead of being
  // replaced or cut off.
  EXPECT_EQ(fill_newtab_template("__NEWTAB_DATA_", "1"), "__NEWTAB_DATA_");
}

}  // namespace
}  // namespace kv
