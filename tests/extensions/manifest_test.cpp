// Reading manifest.json: the version rule, localised names and the popup page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/temp_folder.h"
#include "extensions/folder/manifest.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;

// Braces may give the first members alone. The rest are then empty texts, which read_with takes to
// mean that there is no _locales folder.
struct Files {
  std::string manifest;
  std::string locale_folder;  // under _locales, empty for none
  std::string messages;
};

// Builds a folder from the given texts, reads its manifest and returns the result, which the tests
// use after the folder object is gone.
std::optional<ExtensionManifestInfo> read_with(const Files& files) {
  TempFolder folder;
  folder.write("manifest.json", files.manifest);
  if (!files.locale_folder.empty()) {
    fs::create_directories(folder.file("_locales/" + files.locale_folder));
    folder.write("_locales/" + files.locale_folder + "/messages.json", files.messages);
  }
  return read_extension_manifest(folder.path());
}

TEST(ExtensionManifest, VersionDecidesWhetherThereIsAResult) {
  struct Case {
    const char* name;
    std::string manifest;
    std::optional<std::string> version;
  } cases[] = {
      {"text version", R"({"version":"1.2.3"})", "1.2.3"},
      {"empty version is still a version", R"({"version":""})", ""},
      {"number version", R"({"version":3})", std::nullopt},
      {"no version", R"({"name":"x"})", std::nullopt},
      {"not an object", R"(["version"])", std::nullopt},
      {"invalid JSON", R"({"version":"1",})", std::nullopt},
      {"not UTF-8", "{\"version\":\"1\xff\"}", std::nullopt},
      // A repeated member was read first-wins here and last-wins by the background wrapper.
      {"version twice", R"({"version":"1.0","version":"2.0"})", std::nullopt},
      {"a member repeated deeper", R"({"version":"1","background":{"service_worker":"a.js","service_worker":"b.js"}})",
       std::nullopt},
      {"a repeat inside an array", R"({"version":"1","icons":[{"a":1,"a":2}]})", std::nullopt},
      {"one name in two objects", R"({"version":"1","a":{"x":1},"b":{"x":1}})", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = read_with({c.manifest});
    ASSERT_EQ(info.has_value(), c.version.has_value());
    if (info) EXPECT_EQ(info->version, *c.version);
  }
  TempFolder empty;
  EXPECT_FALSE(read_extension_manifest(empty.path()).has_value()) << "no manifest.json";
}

// A name of the form __MSG_key__ is looked up in the messages of the default locale, en if the
// manifest names none, and falls back to the bare key when no text is found. The prefix has six
// characters and the suffix two, so eight is the shortest such name, with an empty key, and the
// seven of __MSG__ stay a plain name. Keys match without regard to case; of KEY and key the first
// wins, as capitals sort lower in byte order.
TEST(ExtensionManifest, Names) {
  const std::string messages = R"({"appName":{"message":"Localised"},"other":{"message":"Other"}})";
  struct Case {
    const char* name;
    Files files;
    std::string expected;
  } cases[] = {
      {"plain name", {R"({"version":"1","name":"Plain"})"}, "Plain"},
      {"no name", {R"({"version":"1"})"}, ""},
      {"name of another type", {R"({"version":"1","name":5})"}, ""},
      {"default locale en", {R"({"version":"1","name":"__MSG_appName__"})", "en", messages}, "Localised"},
      {"region locale with underscore, key in other case",
       {R"({"version":"1","name":"__MSG_APPNAME__","default_locale":"pt_BR"})", "pt_BR", messages}, "Localised"},
      {"hyphen in the locale gives the bare key",
       {R"({"version":"1","name":"__MSG_appName__","default_locale":"pt-BR"})", "pt-BR", messages}, "appName"},
      {"missing messages file", {R"({"version":"1","name":"__MSG_appName__"})"}, "appName"},
      {"unknown key", {R"({"version":"1","name":"__MSG_nope__"})", "en", messages}, "nope"},
      {"message not text", {R"({"version":"1","name":"__MSG_k__"})", "en", R"({"k":{"message":1}})"}, "k"},
      {"too short to be localised", {R"({"version":"1","name":"__MSG__"})", "en", messages}, "__MSG__"},
      {"shortest localised name: the empty key", {R"({"version":"1","name":"__MSG___"})", "en", messages}, ""},
      {"first match in byte order of member names",
       {R"({"version":"1","name":"__MSG_key__"})", "en", R"({"key":{"message":"lower"},"KEY":{"message":"upper"}})"},
       "upper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = read_with(c.files);
    // The version is present in all cases, so a name that cannot be resolved must never cost the
    // whole result.
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, c.expected);
  }
}

// An action member decides alone, even without a popup: browser_action is consulted when action is
// absent. Leading slashes go before the path is judged, so "///" becomes empty and gives no popup.
// In the backslash case both the JSON text and the C++ literal stand for a single backslash.
TEST(ExtensionManifest, Popup) {
  struct Case {
    const char* name;
    std::string members;
    std::optional<std::string> popup;
  } cases[] = {
      {"action popup", R"("action":{"default_popup":"popup.html"})", "popup.html"},
      {"leading slashes removed", R"("action":{"default_popup":"//ui/popup.html"})", "ui/popup.html"},
      {"browser_action when no action", R"("browser_action":{"default_popup":"old.html"})", "old.html"},
      {"action without popup hides browser_action's",
       R"("action":{},"browser_action":{"default_popup":"old.html"})", std::nullopt},
      {"dot dot", R"("action":{"default_popup":"../x.html"})", std::nullopt},
      {"colon", R"("action":{"default_popup":"https://x.test/"})", std::nullopt},
      {"only slashes", R"("action":{"default_popup":"///"})", std::nullopt},
      {"backslashes kept", R"("action":{"default_popup":"ui\\p.html"})", "ui\\p.html"},
      {"action not an object", R"("action":"popup.html")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The members are pasted in after the version, so each case holds the inside of a JSON object
    // without its braces.
    const auto info = read_with({R"({"version":"1",)" + c.members + "}"});
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->popup, c.popup);
  }
}

}  // namespace
}  // namespace kv::testing
