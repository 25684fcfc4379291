// Feeds arbitrary bytes to the reader of the release description the update server sends, and
// the same bytes, cut at NUL bytes, to the version texts. What must hold for every input:
// - the reader accepts exactly what the reference reader (common/record_reference.h) accepts
//   over the strict reader's tree nested at most 128 deep, reads the same release, and refuses a
//   well-formed text with the reference's error;
// - what is read writes (object and positional form) and reads back equal;
// - bodies over 10 MiB are refused as too large, whatever they hold;
// - versions: at least one number; "newer" is irreflexive, asymmetric and transitive; a
//   version written back from its numbers reads the same; a file-name part keeps only its
//   allowed characters, at most 40, in order, and is stable.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/pretty_writer.h"
#include "base/json/strict_reader.h"
#include "common/fuzz_check.h"
#include "common/record_reference.h"
#include "update/release.h"
#include "update/version.h"

namespace {

using kv::fuzz::check;
using kv::fuzz::FieldKind;

constexpr std::array<kv::fuzz::ReferenceField, 6> kFields = {{{"version", FieldKind::kString, true},
                                                              {"notes", FieldKind::kString, false},
                                                              {"url", FieldKind::kString, true},
                                                              {"sha256", FieldKind::kString, true},
                                                              {"signature", FieldKind::kString, true},
                                                              {"size", FieldKind::kUnsigned, false}}};

bool same(const kv::Release& a, const kv::Release& b) {
  return a.version == b.version && a.notes == b.notes && a.url == b.url && a.sha256 == b.sha256 &&
         a.signature == b.signature && a.size == b.size;
}

kv::Result<kv::Release> reference(std::string_view text) {
  kv::Result<kv::json::Value> tree = kv::json::parse_strict(text);
  if (!tree) return kv::make_error(tree.error());
  if (kv::fuzz::nesting(*tree) > kv::kReleaseMaxDepth) return kv::make_error("nesting too deep");
  auto no_list = [](const kv::json::Value&) { return kv::Result<void>(); };
  kv::Result<kv::fuzz::FieldValues> fields = kv::fuzz::reference_record(*tree, kFields, no_list);
  if (!fields) return kv::make_error(fields.error());
  kv::Release release;
  std::string* texts[] = {&release.version, &release.notes, &release.url, &release.sha256, &release.signature};
  for (std::size_t i = 0; i < 5; ++i) {
    if ((*fields)[i]) *texts[i] = *(*fields)[i]->as_string();
  }
  if ((*fields)[5]) release.size = *(*fields)[5]->as_unsigned();
  return release;
}

std::string written(const kv::Release& release, bool positional) {
  kv::json::PrettyWriter w;
  const std::string* texts[] = {&release.version, &release.notes, &release.url, &release.sha256, &release.signature};
  if (positional) {
    w.begin_array();
    for (const std::string* text : texts) w.string(*text);
    w.unsigned_integer(release.size);
    w.end_array();
  } else {
    w.begin_object();
    for (std::size_t i = 0; i < 5; ++i) {
      w.key(kFields[i].name);
      w.string(*texts[i]);
    }
    w.key("size");
    w.unsigned_integer(release.size);
    w.end_object();
  }
  kv::Result<std::string> text = w.take();
  check(text.ok());  // texts read are valid UTF-8
  return *text;
}

void check_release(std::string_view body) {
  const kv::Result<kv::Release> release = kv::release_manifest_from_json(body);
  const kv::Result<kv::Release> expected = reference(body);
  check(release.ok() == expected.ok());
  if (!release) {
    check(!release.error().empty());
    // A well-formed text within the depth is refused for what the rules say, in their words.
    const bool well_formed = kv::json::parse_strict(body).ok() && expected.error() != "nesting too deep";
    if (well_formed) check(release.error() == expected.error());
    return;
  }
  check(same(*release, *expected));
  for (bool positional : {false, true}) {
    const kv::Result<kv::Release> again = kv::release_manifest_from_json(written(*release, positional));
    check(again.ok() && same(*again, *release));
  }
}

std::string version_text(const kv::ParsedVersion& version) {
  std::string text;
  for (std::size_t i = 0; i < version.parts.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(version.parts[i]);
  }
  if (version.prerelease) text += "-pre";
  return text;
}

void check_versions(const std::vector<std::string_view>& texts) {
  for (std::string_view text : texts) {
    const kv::ParsedVersion parsed = kv::parse_version(text);
    check(!parsed.parts.empty());
    const kv::ParsedVersion again = kv::parse_version(version_text(parsed));
    check(again.parts == parsed.parts && again.prerelease == parsed.prerelease);
    check(!kv::version_is_newer(text, text));

    const std::string kept = kv::sanitize_version_for_filename(text);
    check(kept.size() <= 40);
    std::size_t at = 0;
    for (char c : kept) {
      const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-';
      check(allowed);
      at = text.find(c, at);
      check(at != std::string_view::npos);
      ++at;
    }
    check(kv::sanitize_version_for_filename(kept) == kept);
  }
  // The pairs and triples are judged on the first kilobyte of each text, so a large body costs
  // no more than a few readings.
  std::vector<std::string_view> heads;
  for (std::string_view text : texts) heads.push_back(text.substr(0, 1024));
  for (std::string_view a : heads) {
    for (std::string_view b : heads) {
      check(!(kv::version_is_newer(a, b) && kv::version_is_newer(b, a)));
      for (std::string_view c : heads) {
        if (kv::version_is_newer(a, b) && kv::version_is_newer(b, c)) check(kv::version_is_newer(a, c));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool cap_holds = [] {
    // Valid JSON after the cap is still too large.
    std::string body = "{\"version\":\"1\",\"url\":\"u\",\"sha256\":\"s\",\"signature\":\"g\"}";
    body.resize(kv::kReleaseMaxBytes + 1, ' ');
    const kv::Result<kv::Release> read = kv::release_manifest_from_json(body);
    body.resize(kv::kReleaseMaxBytes);
    return !read && read.error() == "release description too large" && kv::release_manifest_from_json(body).ok();
  }();
  check(cap_holds);

  const std::string_view text = kv::fuzz::as_text(data, size);
  check_release(text);

  std::vector<std::string_view> versions;
  for (std::size_t start = 0; versions.size() < 4;) {
    const std::size_t end = text.find('\0', start);
    versions.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  check_versions(versions);
  return 0;
}
