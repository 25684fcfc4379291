// Speed of address parsing over the conformance suite's inputs and over realistic addresses.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/psl/psl.h"
#include "base/url/url.h"

namespace {

// A base is stored already parsed, so the timed loop pays only for parsing the input against it.
struct SuiteCase {
  std::string input;
  std::optional<kv::url::Url> base;
};

std::vector<SuiteCase> load_suite() {
  std::vector<SuiteCase> out;
  std::ifstream file(std::string(KV_SOURCE_DIR) + "/tests/data/wpt-url/urltestdata.json");
  // With exceptions turned off, a missing or malformed file gives a discarded value. That is not
  // an array, so the list comes back empty and BM_ParseSuite reports an error.
  nlohmann::json cases = nlohmann::json::parse(file, nullptr, false);
  if (!cases.is_array()) return out;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    SuiteCase sc{c["input"].get<std::string>(), std::nullopt};
    if (c["base"].is_string()) sc.base = kv::url::parse(c["base"].get<std::string>());
    out.push_back(std::move(sc));
  }
  return out;
}

void BM_ParseSuite(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; the
  // static loads the suite once, outside the timed loop.
  static const std::vector<SuiteCase> suite = load_suite();
  if (suite.empty()) {
    state.SkipWithError("test data missing");
    return;
  }
  for (auto _ : state) {
    for (const SuiteCase& c : suite) {
      benchmark::DoNotOptimize(kv::url::parse(c.input, c.base ? &*c.base : nullptr));
    }
  }
  // One iteration parses the whole suite, so 10 iterations over 800 cases would count as 8,000
  // items.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(suite.size()));
}
BENCHMARK(BM_ParseSuite);

// Callers build the input before the call, so its construction is not timed. The byte rate counts
// the input alone, not the base.
void parse_one(benchmark::State& state, const std::string& input, const kv::url::Url* base = nullptr) {
  for (auto _ : state) benchmark::DoNotOptimize(kv::url::parse(input, base));
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

void BM_ParseTypical(benchmark::State& state) {
  parse_one(state, "https://www.example.com/articles/2024/05/some-title.html?ref=home&utm=x#comments");
}
BENCHMARK(BM_ParseTypical);

void BM_ParseShort(benchmark::State& state) { parse_one(state, "https://example.com/"); }
BENCHMARK(BM_ParseShort);

void BM_ParseLongQuery(benchmark::State& state) {
  std::string input = "https://search.example.com/search?q=korvel+browser";
  // Ten parameters of 31 bytes and fifty of 33 follow a 50-byte start, 2,010 bytes in all.
  for (int i = 0; i < 60; ++i) input += "&param" + std::to_string(i) + "=value%20with%20escapes" + std::to_string(i);
  parse_one(state, input);
}
BENCHMARK(BM_ParseLongQuery);

void BM_ParseIdnHost(benchmark::State& state) {
  // The literals are split because a hex escape takes every hex digit after it: the "c" of "cher"
  // and the "be" of "ber" would otherwise join the escape.
  parse_one(state, "https://b\xc3\xbc" "cher.beispiel.de/\xc3\xbc" "ber/uns?x=\xc3\xa4");
}
BENCHMARK(BM_ParseIdnHost);

void BM_ParseFileUrl(benchmark::State& state) {
  parse_one(state, "file:///home/user/Documents/Quarterly%20Report%20(final).pdf");
}
BENCHMARK(BM_ParseFileUrl);

void BM_ParseRelative(benchmark::State& state) {
  // The base's folder is /a/b/c/, so the two ".." steps lead to /a/img/logo.png?v=3.
  static const auto base = kv::url::parse("https://www.example.com/a/b/c/page.html?x=1");
  parse_one(state, "../../img/logo.png?v=3", &*base);
}
BENCHMARK(BM_ParseRelative);

void BM_ParseIpv6(benchmark::State& state) { parse_one(state, "http://[2001:db8:0:0:1:0:0:1]:8080/x"); }
BENCHMARK(BM_ParseIpv6);

void BM_FileUrlFromPath(benchmark::State& state) {
  const std::string path = "/home/user/Downloads/Holiday photos 2024/IMG_0042 (copy).jpg";
  for (auto _ : state) benchmark::DoNotOptimize(kv::url::file_url_from_path(path));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileUrlFromPath);

void BM_Origin(benchmark::State& state) {
  // Parsed before the loop, so only origin() is timed.
  const auto url = kv::url::parse("https://user@www.example.com:8443/path?q#f");
  for (auto _ : state) benchmark::DoNotOptimize(url->origin());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Origin);

void BM_RegistrableDomain(benchmark::State& state) {
  // "co.uk" is itself a public suffix, so the registrable domain is "example.co.uk", with three
  // labels in front to drop.
  for (auto _ : state) benchmark::DoNotOptimize(kv::psl::registrable_domain("a.b.www.example.co.uk"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistrableDomain);

}  // namespace
