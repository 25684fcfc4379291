// Feeds arbitrary "Local State" texts to the reader of the profiles' display names and checks
// what must hold for every input:
// - a text the strict reader refuses gives no names;
// - otherwise the names are the reference's: each member of "profile"."info_cache" whose
//   "name" is a string, by folder name (a repeated folder keeps its last), cut to 80 code points;
// - every name is valid UTF-8 of at most 80 code points, and the names written as a Local State
//   file read back equal.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/json/pretty_writer.h"
#include "base/json/strict_reader.h"
#include "base/text/utf8.h"
#include "common/fuzz_check.h"
#include "import/import_sources.h"

namespace {

using kv::fuzz::check;
using kv::json::Value;
using Names = std::map<std::string, std::string>;

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string cut(const std::string& text) {
  std::size_t points = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++points > 80) return text.substr(0, i);
  }
  return text;
}

Names reference(const Value& document) {
  Names names;
  const Value* profile = document.find("profile");
  const Value* cache = profile ? profile->find("info_cache") : nullptr;
  if (!cache || !cache->as_object()) return names;
  for (const kv::json::Member& member : *cache->as_object()) {
    const Value* name = member.value.find("name");
    if (name && name->as_string()) names[member.key] = cut(*name->as_string());
  }
  return names;
}

std::string local_state(const Names& names) {
  kv::json::PrettyWriter w;
  w.begin_object();
  w.key("profile");
  w.begin_object();
  w.key("info_cache");
  w.begin_object();
  for (const auto& [folder, name] : names) {
    w.key(folder);
    w.begin_object();
    w.key("name");
    w.string(name);
    w.end_object();
  }
  w.end_object();
  w.end_object();
  w.end_object();
  kv::Result<std::string> text = w.take();
  check(text.ok());
  return *text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = kv::fuzz::as_text(data, size);
  const Names names = kv::import::chromium_profile_names(text);
  const kv::Result<Value> tree = kv::json::parse_strict(text);
  check(names == (tree ? reference(*tree) : Names{}));
  for (const auto& [folder, name] : names) {
    check(kv::text::is_valid_utf8(folder) && kv::text::is_valid_utf8(name) && code_points(name) <= 80);
  }
  check(kv::import::chromium_profile_names(local_state(names)) == names);
  return 0;
}
