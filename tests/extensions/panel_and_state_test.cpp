// The side panel's rules (address matching, message filter, navigation) and the extension state
// message for the UI page.
#include <gtest/gtest.h>

#include "extensions/panel/panel_rules.h"
#include "extensions/state/extensions_state_message.h"

namespace kv::testing {
namespace {

// Feeds fixed inputs to the side panel's rule functions and to the builder of the extension state
// message, then compares what comes back. The panel tests cover three decisions: which loaded
// extension an address belongs to, which page messages become commands, and where a navigation
// goes. This map goes from slug to the id that stands as host in chrome-extension addresses, and
// only the address test reads it. The state tests pass their own catalog, installed and loaded
// data and compare JSON text, which is repeatable because nlohmann::json sorts object keys by
// default.
const std::map<std::string, std::string> kLoaded = {{"alpha", "aaaa"}, {"beta", "bbbb"}};

// The id must match whole and be followed by a slash: "aaaab" is not "aaaa", and a bare host gives
// nothing. Dot segments are refused even when they lead to another loaded extension. Control
// characters are refused too, including U+0085, written as C2 85, while the é in C3 A9 passes.
TEST(PanelRules, SlugForAddress) {
  struct Case {
    std::string url;
    std::optional<std::string> slug;
  } cases[] = {
      {"chrome-extension://aaaa/popup.html", "alpha"},
      {"chrome-extension://bbbb/", "beta"},
      {"chrome-extension://aaaa", std::nullopt},
      {"chrome-extension://aaaab/x.html", std::nullopt},
      {"chrome-extension://cccc/x.html", std::nullopt},
      {"chrome-extension://aaaa/../bbbb/x.html", std::nullopt},
      {"chrome-extension://aaaa/x\n.html", std::nullopt},
      {"chrome-extension://aaaa/x\x7f.html", std::nullopt},
      {"chrome-extension://aaaa/x\xC2\x85.html", std::nullopt},
      {"chrome-extension://aaaa/caf\xC3\xA9.html", "alpha"},
      {"https://aaaa/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extension_slug_for_loaded_url(kLoaded, c.url), c.slug) << c.url;
}

// An accepted message is not passed through but rebuilt with just "t" and "url": the extra "x"
// disappears, and a missing or non-text url becomes an empty string. The source must lie under
// this extension's own prefix, so a valid command from another extension or a web page gives
// nothing.
TEST(PanelRules, MessageFilter) {
  const std::string prefix = extension_origin_prefix("aaaa");
  const std::string page = prefix + "popup.html";
  struct Case {
    const char* name;
    std::string source;
    std::string body;
    std::optional<std::string> command;
  } cases[] = {
      {"show a page", page, R"({"t":"extPopout","url":"chrome-extension://aaaa/b.html","x":1})",
       R"({"t":"extPopout","url":"chrome-extension://aaaa/b.html"})"},
      {"close", page, R"({"t":"extPopoutClose"})", R"({"t":"extPopoutClose","url":""})"},
      {"tab with a non-text url", page, R"({"t":"extTab","url":5})", R"({"t":"extTab","url":""})"},
      {"another command", page, R"({"t":"extOpen","slug":"alpha"})", std::nullopt},
      {"another origin", "chrome-extension://bbbb/popup.html", R"({"t":"extPopoutClose"})", std::nullopt},
      {"web page", "https://evil.test/", R"({"t":"extTab","url":"https://x.test/"})", std::nullopt},
      {"not an object", page, R"(["extPopoutClose"])", std::nullopt},
      {"not JSON", page, "extPopoutClose", std::nullopt},
      {"t not text", page, R"({"t":1})", std::nullopt},
      {"largest body", page, R"({"t":"extPopoutClose","p":")" + std::string(8191 - 29, 'x') + "\"}",
       R"({"t":"extPopoutClose","url":""})"},
      {"one byte over", page, R"({"t":"extPopoutClose","p":")" + std::string(8192 - 29, 'x') + "\"}", std::nullopt},
  };
  // The text around the padding in the last two cases is 29 bytes, 27 before and 2 after. So 8191
  // - 29 letters make a body of 8191 bytes, which is accepted, and one letter more makes 8192,
  // which is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(panel_message_command(prefix, c.source, c.body), c.command);
  }
}

TEST(PanelRules, Navigation) {
  const std::string prefix = extension_origin_prefix("aaaa");
  EXPECT_EQ(panel_navigation(prefix, prefix + "next.html"), PanelNavigation::kAllow);
  // Web addresses leave the panel for a tab; the file address and the other extension's page below
  // are cancelled outright.
  EXPECT_EQ(panel_navigation(prefix, "https://a.test/"), PanelNavigation::kOpenInTab);
  EXPECT_EQ(panel_navigation(prefix, "http://a.test/"), PanelNavigation::kOpenInTab);
  EXPECT_EQ(panel_navigation(prefix, "file:///etc/passwd"), PanelNavigation::kCancel);
  EXPECT_EQ(panel_navigation(prefix, "chrome-extension://bbbb/x.html"), PanelNavigation::kCancel);
  EXPECT_EQ(extension_popup_url("aaaa", "ui/p.html"), "chrome-extension://aaaa/ui/p.html");
}

Entry entry(const std::string& slug, const std::string& version) {
  Entry e;
  e.slug = slug;
  e.name = "Name " + slug;
  e.version = version;
  // The address, checksum and signature are filled so that a later test can prove the address and
  // signature stay out of the message.
  e.url = "https://x.test/secret.zip";
  e.sha256 = std::string(64, 'a');
  e.signature = "c2lnbmF0dXJl";
  return e;
}

TEST(ExtensionsStateMessage, AtStart) {
  const std::vector<Entry> catalog;
  // Installed but absent from the loaded map, hence "ready" false; no popup page, hence "openable"
  // false.
  const std::vector<InstalledExtension> installed = {{"tool", "Tool", "1.0", std::nullopt, "/x/tool"}};
  const std::map<std::string, std::string> loaded;
  const std::set<std::string> none;
  const std::optional<std::string> open;
  // The fields are positional: supported, status, catalog, installed, loaded, busy, staged, open.
  // The same empty set serves as both busy and staged.
  const auto message = extensions_state_message({true, kCatalogIdle, catalog, installed, loaded, none, none, open});
  EXPECT_EQ(message.dump(),
            R"({"busy":[],"catalog":[],"installed":[{"name":"Tool","openable":false,"ready":false,"slug":"tool",)"
            R"("staged":false,"version":"1.0"}],"open":null,"status":"idle","supported":true,"t":"extensions"})");
}

TEST(ExtensionsStateMessage, CatalogInstalledBusyAndOpen) {
  Entry full = entry("full", "1.0");
  // Given as "fr" then "en", but the expected text has "en" first, as keys are sorted.
  full.summary = {{"fr", "Salut"}, {"en", "Hi"}};
  full.homepage = "https://h.test/";
  full.license = "MIT";
  full.size = 99;
  full.icon = std::optional<std::string>("data:image/png;base64,AA==");
  // "tool" appears twice around "full". The message keeps its first position but takes version
  // 2.0, so the order is tool, full.
  const std::vector<Entry> catalog = {entry("tool", "1.0"), full, entry("tool", "2.0")};
  const std::vector<InstalledExtension> installed = {{"a", "A", "1", "p.html", "/a"}, {"b", "B", "2", std::nullopt, "/b"}};
  const std::map<std::string, std::string> loaded = {{"a", "id-a"}, {"b", "id-b"}};
  // "b" is installed while "tool" is only in the catalog; both kinds of slug are reported as busy.
  const std::set<std::string> busy = {"b", "tool"};
  const std::set<std::string> staged = {"a"};
  const std::optional<std::string> open = "a";
  const auto message = extensions_state_message({false, kCatalogError, catalog, installed, loaded, busy, staged, open});
  EXPECT_EQ(message["supported"], false);
  EXPECT_EQ(message["status"], "error");
  EXPECT_EQ(message["open"], "a");
  EXPECT_EQ(message["busy"], nlohmann::json::array({"b", "tool"}));
  ASSERT_EQ(message["catalog"].size(), 2u) << "one entry per slug";
  EXPECT_EQ(message["catalog"][0]["version"], "2.0") << "the newest, where the slug first appears";
  EXPECT_EQ(message["catalog"][0]["icon"], nullptr);
  EXPECT_EQ(message["catalog"][0]["summary"], nlohmann::json::object());
  EXPECT_EQ(message["catalog"][1].dump(),
            R"({"homepage":"https://h.test/","icon":"data:image/png;base64,AA==","license":"MIT","name":"Name full",)"
            R"("size":99,"slug":"full","summary":{"en":"Hi","fr":"Salut"},"version":"1.0"})");
  // Searching the whole serialized text catches a leak under any key, not just in the catalog
  // entries.
  EXPECT_EQ(message.dump().find("secret.zip"), std::string::npos);
  EXPECT_EQ(message.dump().find("c2lnbmF0dXJl"), std::string::npos);
  EXPECT_EQ(message["installed"][0]["openable"], true);
  EXPECT_EQ(message["installed"][0]["staged"], true);
  EXPECT_EQ(message["installed"][1]["openable"], false);
  // "b" is ready because it is loaded, though it cannot be opened without a popup page.
  EXPECT_EQ(message["installed"][1]["ready"], true);
}

}  // namespace
}  // namespace kv::testing
