/*
 * Pins the address that search_url_for_query builds from a query, the settings and an origin. A
 * table row fills a fresh Settings and compares the complete string, so the order of parameters,
 * their encoding and the absence of optional ones are checked together. A second test leaves the
 * origin argument out and looks at the default origin and at what a default-constructed Settings
 * yields.
 */
#include "omnibox/search_address.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

constexpr std::string_view kOrigin = "https://search.test";

// The strings from region to ui_lang are copied into the Settings members of the same name. They
// surface in the address as kl, kp, kae and kad, in that order, with the fixed ia=web between kp
// and kae.
struct Case {
  const char* why;
  std::string query;
  std::string region;
  std::string safe_search;
  std::string theme;
  std::string ui_lang;
  std::string expected;
};

TEST(SearchUrlForQuery, BuildsParametersInOrder) {
  const Case cases[] = {
      // Encoding: byte by byte, space as %20, only letters, digits and -._~ stay.
      {"trim and encode", "  a b&c  ", "wt-wt", "moderate", "system", "",
       "https://search.test/?q=a%20b%26c&kl=wt-wt&kp=-1&ia=web"},
      {"unreserved stay", "A-z_0.9~", "wt-wt", "moderate", "system", "",
       "https://search.test/?q=A-z_0.9~&kl=wt-wt&kp=-1&ia=web"},
      {"reserved and plus", "c++ /?#=%", "wt-wt", "moderate", "system", "",
       "https://search.test/?q=c%2B%2B%20%2F%3F%23%3D%25&kl=wt-wt&kp=-1&ia=web"},
      {"UTF-8 bytes in upper-case hex", "bücher \u3000", "wt-wt", "moderate", "system", "",
       "https://search.test/?q=b%C3%BCcher&kl=wt-wt&kp=-1&ia=web"},
      {"empty query", "", "wt-wt", "moderate", "system", "", "https://search.test/?q=&kl=wt-wt&kp=-1&ia=web"},
      // Region is encoded the same way.
      {"region", "x", "us-en", "moderate", "system", "", "https://search.test/?q=x&kl=us-en&kp=-1&ia=web"},
      {"region encoded", "x", "a b", "moderate", "system", "", "https://search.test/?q=x&kl=a%20b&kp=-1&ia=web"},
      // Safe search.
      {"strict", "x", "wt-wt", "strict", "system", "", "https://search.test/?q=x&kl=wt-wt&kp=1&ia=web"},
      {"off", "x", "wt-wt", "off", "system", "", "https://search.test/?q=x&kl=wt-wt&kp=-2&ia=web"},
      {"unknown level is moderate", "x", "wt-wt", "STRICT", "system", "",
       "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web"},
      // Theme.
      {"light", "x", "wt-wt", "moderate", "light", "", "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web&kae=-1"},
      {"dark", "x", "wt-wt", "moderate", "dark", "", "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web&kae=d"},
      {"theme compared exactly", "x", "wt-wt", "moderate", "Dark", "",
       "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web"},
      // Language: table by lower-cased value, else language and country split at "-".
      {"uk", "x", "wt-wt", "moderate", "system", "uk", "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web&kad=uk_UA"},
      {"en", "x", "wt-wt", "moderate", "system", "en", "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web&kad=en_US"},
      {"upper-case table value", "x", "wt-wt", "moderate", "system", "FR",
       "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web&kad=fr_FR"},
      {"unknown two letters", "x", "wt-wt", "moderate", "system", "xx",
       "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web&kad=xx_US"},
      {"three letters", "x", "wt-wt", "moderate", "system", "eng",
       "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web&kad=eng_US"},
      {"language and country", "x", "wt-wt", "moderate", "system", "pt-br",
       "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web&kad=pt_BR"},
      {"script subtag is the country", "x", "wt-wt", "moderate", "system", "zh-Hant-TW",
       "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web&kad=zh_HANT"},
      {"underscore is no separator", "x", "wt-wt", "moderate", "system", "pt_BR",
       "https://search.test/?q=x&kl=wt-wt&kp=-1&ia=web&kad=pt_br_US"},
      {"all together", "q", "de-de", "strict", "light", "De-at",
       "https://search.test/?q=q&kl=de-de&kp=1&ia=web&kae=-1&kad=de_AT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Settings settings;
    settings.region = c.region;
    settings.safe_search = c.safe_search;
    settings.theme = c.theme;
    settings.ui_lang = c.ui_lang;
    // Comparing the full text also catches a parameter that must be absent: the theme "Dark"
    // equals neither "light" nor "dark", so no kae may appear. "zh-Hant-TW" takes its country from
    // the part after the first "-", giving zh_HANT, while "pt_BR" has no "-" and becomes pt_br
    // before _US is added.
    EXPECT_EQ(search_url_for_query(c.query, settings, kOrigin), c.expected);
  }
}

TEST(SearchUrlForQuery, DefaultOriginIsAnHttpsOriginWithoutTrailingSlash) {
  const std::string url = search_url_for_query("x", Settings{});
  EXPECT_TRUE(url.starts_with("https://")) << url;
  EXPECT_EQ(url.find("//?q="), std::string::npos) << url;
  // This pins the defaults of Settings: region wt-wt, a safe-search level that maps to -1, and the
  // dark theme. Text after kae=d is accepted, because find looks for a substring.
  EXPECT_NE(url.find("/?q=x&kl=wt-wt&kp=-1&ia=web&kae=d"), std::string::npos) << url;
}

}  // namespace
}  // namespace kv
