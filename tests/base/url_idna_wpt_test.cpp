// Runs the web-platform-tests UTS #46 cases the way that suite does: each input becomes the
// address "https://" + input + "/x", which must fail to parse where the case expects no output
// and otherwise have exactly the expected host.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "base/url/url.h"

namespace {

using nlohmann::json;

// The suite is JavaScript text: a lone surrogate escape stands for the U+FFFD a page's string
// becomes on its way into the URL parser, and the JSON reader refuses it as it stands.
std::string with_lone_surrogates_replaced(const std::string& text) {
  static const std::regex lone_high(R"(\\u[dD][89abAB][0-9a-fA-F]{2}(?!\\u[dD][c-fC-F]))");
  return std::regex_replace(text, lone_high, "\\uFFFD");
}

TEST(UrlIdnaWpt, EveryCaseGivesTheExpectedHost) {
  const std::string path = std::string(KV_SOURCE_DIR) + "/tests/data/wpt-url/IdnaTestV2.json";
  std::ifstream file(path);
  ASSERT_TRUE(file) << "test data missing at " << path;
  std::stringstream text;
  text << file.rdbuf();
  const json cases = json::parse(with_lone_surrogates_replaced(text.str()), nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(cases.is_array()) << "unreadable test data at " << path;
  int total = 0;
  int passed = 0;
  for (const json& c : cases) {
    if (!c.is_object()) continue;  // comment lines
    const std::string input = c["input"].get<std::string>();
    if (input.empty()) continue;  // "https:///x" is another address: the suite skips it too
    ++total;
    SCOPED_TRACE("input: " + input);
    const auto url = kv::url::parse("https://" + input + "/x");
    if (c["output"].is_null()) {
      EXPECT_FALSE(url.has_value()) << "parsed to host " << url->host();
      passed += !url.has_value();
      continue;
    }
    const std::string want = c["output"].get<std::string>();
    if (!url) {
      ADD_FAILURE() << "failed to parse, expected host " << want;
      continue;
    }
    EXPECT_EQ(url->host(), want);
    passed += url->host() == want;
  }
  std::cout << "WPT IDNA: " << passed << " of " << total << " cases pass\n";
  EXPECT_EQ(passed, total);
  EXPECT_GT(total, 2500);  // the whole suite was read
}

}  // namespace
