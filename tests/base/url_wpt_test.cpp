// Runs every case of the web-platform-tests URL suite: each input, parsed against its base, must give
// exactly the expected components, or fail where the suite expects failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/url/url.h"

namespace {

using nlohmann::json;

std::string data_path() {
  if (const char* env = std::getenv("KV_URL_TESTDATA")) return env;
  return std::string(KV_SOURCE_DIR) + "/tests/data/wpt-url/urltestdata.json";
}

json load_cases() {
  std::ifstream file(data_path());
  if (!file) return json();
  try {
    return json::parse(file);
  } catch (const json::exception& e) {
    ADD_FAILURE() << "unreadable test data: " << e.what();
    return json();
  }
}

// Compares one parsed address with the suite's expectations; returns the number of mismatches.
int check_components(const kv::url::Url& url, const json& expected) {
  struct Getter {
    const char* key;
    std::string value;
  };
  const Getter getters[] = {
      {"href", url.href()},         {"origin", url.origin()},     {"protocol", url.protocol()},
      {"username", url.username()}, {"password", url.password()}, {"host", url.host()},
      {"hostname", url.hostname()}, {"port", url.port()},         {"pathname", url.pathname()},
      {"search", url.search()},     {"hash", url.hash()},
  };
  int mismatches = 0;
  for (const Getter& g : getters) {
    if (!expected.contains(g.key)) continue;  // origin is left out where it is implementation-defined
    std::string want = expected[g.key].get<std::string>();
    EXPECT_EQ(g.value, want) << g.key;
    mismatches += g.value != want;
  }
  return mismatches;
}

TEST(UrlWpt, EveryCaseGivesTheExpectedComponents) {
  json cases = load_cases();
  ASSERT_TRUE(cases.is_array()) << "test data missing at " << data_path();
  int total = 0;
  int passed = 0;
  for (const json& c : cases) {
    if (!c.is_object()) continue;  // comment lines
    ++total;
    std::string input = c["input"].get<std::string>();
    SCOPED_TRACE("input: " + input + (c["base"].is_string() ? " base: " + c["base"].get<std::string>() : ""));
    std::optional<kv::url::Url> base;
    bool base_failed = false;
    if (c["base"].is_string()) {
      base = kv::url::parse(c["base"].get<std::string>());
      base_failed = !base;
    }
    bool expect_failure = c.value("failure", false);
    std::optional<kv::url::Url> url;
    if (!base_failed) url = kv::url::parse(input, base ? &*base : nullptr);
    if (expect_failure) {
      EXPECT_FALSE(url.has_value()) << "parsed to " << url->href();
      passed += !url.has_value();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed to parse";
      continue;
    }
    int mismatches = check_components(*url, c);
    // The serialisation is a fixed point: parsing it again changes nothing.
    auto again = kv::url::parse(url->href());
    EXPECT_TRUE(again && again->href() == url->href()) << "re-parse of " << url->href();
    passed += mismatches == 0 && again && again->href() == url->href();
  }
  std::cout << "WPT URL: " << passed << " of " << total << " cases pass\n";
  EXPECT_EQ(passed, total);
  EXPECT_GT(total, 800);  // the whole suite was read
}

}  // namespace
