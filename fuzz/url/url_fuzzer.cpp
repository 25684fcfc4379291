// Feeds arbitrary bytes to the address parser and its helpers and checks the properties every input
// must keep: a serialisation parses back to itself, getters agree with it, encodings round-trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/psl/psl.h"
#include "base/url/url.h"
#include "common/fuzz_check.h"

namespace {

using kv::fuzz::check;

// The components, put back together as the serialiser does, must give the serialisation again.
std::string reassemble(const kv::url::Url& url) {
  std::string out = url.protocol();
  const std::string path = url.pathname();
  if (url.has_host()) {
    out += "//";
    if (!url.username().empty() || !url.password().empty()) {
      out += url.username();
      if (!url.password().empty()) out += ":" + url.password();
      out += "@";
    }
    out += url.host();
  } else if (!url.has_opaque_path() && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    out += "/.";
  }
  out += path;
  if (url.has_query()) out += url.search().empty() ? "?" : url.search();
  if (url.has_fragment()) out += url.hash().empty() ? "#" : url.hash();
  return out;
}

// The getters must slice the serialisation consistently, and parsing it again must change nothing.
void check_url(const kv::url::Url& url) {
  const std::string& href = url.href();
  check(reassemble(url) == href);
  check(href.rfind(url.protocol(), 0) == 0);
  check(href.find(url.pathname()) != std::string::npos);
  check(url.search().empty() || href.find(url.search()) != std::string::npos);
  check(url.hash().empty() || href.size() >= url.hash().size());
  check(url.host().rfind(url.hostname(), 0) == 0);
  (void)url.username();
  (void)url.password();
  (void)url.port();
  (void)url.origin();
  (void)url.effective_port();
  (void)url.href_without_fragment();
  auto again = kv::url::parse(href);
  check(again.has_value());
  check(again->href() == href);
  check(again->pathname() == url.pathname() && again->hostname() == url.hostname());
  (void)kv::psl::registrable_domain(url.hostname());
}

bool has_dot_segment(std::string_view path) {
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    std::string_view segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto kHttpBase = kv::url::parse("https://user:pass@example.com:8080/a/b/c?q=1#f");
  static const auto kFileBase = kv::url::parse("file:///C:/dir/file.txt");
  static const auto kOpaqueBase = kv::url::parse("sc:opaque?q");

  if (auto url = kv::url::parse(input)) check_url(*url);
  for (const auto* base : {&kHttpBase, &kFileBase, &kOpaqueBase}) {
    if (auto url = kv::url::parse(input, &**base)) check_url(*url);
  }
  // "base\nrelative": both halves come from the input (a newline can never be part of an address).
  if (size_t newline = input.find('\n'); newline != std::string_view::npos) {
    if (auto base = kv::url::parse(input.substr(0, newline))) {
      if (auto url = kv::url::parse(input.substr(newline + 1), &*base)) check_url(*url);
    }
  }

  // Sets that encode "%" itself round-trip every input; the others leave existing escapes alone.
  for (auto set : {kv::url::EncodeSet::kComponent, kv::url::EncodeSet::kForm}) {
    check(kv::url::percent_decode(kv::url::percent_encode(input, set)) == input);
  }
  (void)kv::url::percent_encode(input, kv::url::EncodeSet::kPath);
  check(kv::url::percent_decode(kv::url::encode_uri_component(input)) == input);

  if (auto ascii = kv::url::domain_to_ascii(input)) check(kv::url::domain_to_ascii(*ascii) == *ascii);
  (void)kv::url::domain_to_unicode(input);

  if (input.find('\0') == std::string_view::npos) {
    std::string path = "/" + std::string(input);
    std::string file = kv::url::file_url_from_path(path);
    auto parsed = kv::url::parse(file);
    // Dot segments are the one thing a path cannot carry unchanged.
    if (!has_dot_segment(path)) {
      check(parsed && parsed->href() == file && kv::url::percent_decode(parsed->pathname()) == path);
    }
  }
  return 0;
}
