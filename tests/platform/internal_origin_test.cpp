// The gtk backend's pure pieces: the translation of the internal origin at the engine's
// boundary and the languages read from the browser-argument text.
#include <gtest/gtest.h>

#include "platform/gtk/browser_args.h"
#include "platform/gtk/internal_origin.h"

namespace kv::platform::gtk {
namespace {

TEST(InternalOrigin, TranslatesBothWays) {
  struct Case {
    const char* caller;
    const char* engine;
  };
  const Case cases[] = {
      {"https://korvel.localhost/chrome.html", "korvel://korvel.localhost/chrome.html"},
      {"https://korvel.localhost/search?q=a%2Bb+c&x=1", "korvel://korvel.localhost/search?q=a%2Bb+c&x=1"},
      {"https://korvel.localhost/#top", "korvel://korvel.localhost/#top"},
      {"https://korvel.localhost///chrome.html?v=2", "korvel://korvel.localhost///chrome.html?v=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    EXPECT_EQ(to_engine_url(c.caller), c.engine);
    EXPECT_EQ(from_engine_url(c.engine), c.caller);
  }
}

TEST(InternalOrigin, AnEmptyPathBecomesSlash) {
  // An https address always has a path; the engine may report the private scheme without one.
  EXPECT_EQ(to_engine_url("https://korvel.localhost"), "korvel://korvel.localhost/");
  EXPECT_EQ(from_engine_url("korvel://korvel.localhost"), "https://korvel.localhost/");
  EXPECT_EQ(from_engine_url("korvel://korvel.localhost?x=1"), "https://korvel.localhost/?x=1");
}

TEST(InternalOrigin, LeavesEveryOtherAddressAlone) {
  const char* untouched[] = {
      "https://korvel.localhost.evil.example/x",  // a longer host is another origin
      "https://korvel.localhostx/",
      "http://korvel.localhost/chrome.html",      // plain http is not the internal origin
      "https://example.com/?u=https://korvel.localhost/",
      "korvel://other.host/x",
      "about:blank",
      "",
  };
  for (const char* url : untouched) {
    SCOPED_TRACE(url);
    EXPECT_EQ(to_engine_url(url), url);
    EXPECT_EQ(from_engine_url(url), url);
  }
  EXPECT_EQ(from_engine_url("korvel://korvel.localhost.evil/"), "korvel://korvel.localhost.evil/");
}

TEST(InternalOrigin, RecognisesThePrivateScheme) {
  EXPECT_TRUE(has_engine_scheme("korvel://other/"));
  EXPECT_TRUE(has_engine_scheme("KORVEL:x"));
  EXPECT_FALSE(has_engine_scheme("korvelx://a/"));
  EXPECT_FALSE(has_engine_scheme("https://korvel.localhost/"));
  EXPECT_TRUE(is_engine_internal_url("korvel://korvel.localhost"));
  EXPECT_FALSE(is_engine_internal_url("korvel://korvel.localhost.evil/"));
}

TEST(BrowserArgs, ReadsTheAcceptLanguageList) {
  struct Case {
    const char* args;
    std::vector<std::string> languages;
  };
  const Case cases[] = {
      {"--disable-features=msWebOOUI,msPdfOOUI --accept-lang=fr-FR,fr;q=0.9,en;q=0.8 --lang=fr",
       {"fr-FR", "fr", "en"}},
      {"--disable-features=msWebOOUI,msPdfOOUI --accept-lang=en", {"en"}},
      {"--disable-features=msWebOOUI,msPdfOOUI", {}},
      {"", {}},
      {"--accept-lang=", {}},
      // A later argument replaces an earlier one, as on a command line.
      {"--accept-lang=de --accept-lang=it,en;q=0.8", {"it", "en"}},
      {"--lang=fr", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(accept_languages(c.args), c.languages);
  }
}

}  // namespace
}  // namespace kv::platform::gtk
