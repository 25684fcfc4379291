// Writes an extension folder from the input (cut at NUL bytes: manifest.json, the default
// locale's messages.json, an existing korvel-background.js) and runs the manifest reader and the
// background worker's wrapping over it. What must hold for every input:
// - the manifest is read exactly when the strict reader takes it as an object with a text
//   "version" and no member named twice anywhere; then the version is that text, the name is "name" or, for "__MSG_key__", the
//   message of the first key in byte order matching it without regard to ASCII case (the bare
//   key when there is none), and a popup never starts with "/" or holds ".." or ":";
// - wrapping writes only the wrapper and the manifest inside the folder (a manifest nested
//   100,000 deep once overflowed the stack here); what it did not wrap
//   it leaves byte for byte; what it wrapped names the wrapper, the wrapper imports the
//   extension's own path (safe: no "..", no ":"), the manifest reads back with the same
//   version, name and popup, and a second wrapping changes nothing;
// - a path read from a wrapper text, written into a wrapper, reads back equal.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json/strict_reader.h"
#include "common/fuzz_check.h"
#include "common/record_reference.h"
#include "extensions/folder/manifest.h"
#include "extensions/profile/background_wrapper.h"

namespace {

namespace fs = std::filesystem;
using kv::fuzz::check;
using kv::json::Value;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool has_repeated_key(const Value& value) {
  if (const auto* array = value.as_array()) {
    for (const Value& item : *array) {
      if (has_repeated_key(item)) return true;
    }
  } else if (const auto* object = value.as_object()) {
    std::set<std::string_view> keys;
    for (const auto& member : *object) {
      if (!keys.insert(member.key).second || has_repeated_key(member.value)) return true;
    }
  }
  return false;
}

const std::string* text_member(const Value* object, std::string_view key) {
  const Value* value = object ? object->find(key) : nullptr;
  return value ? value->as_string() : nullptr;
}

bool locale_name(std::string_view text) {
  for (char c : text) {
    if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return out;
}

// The name the reader must show, from the manifest and the messages text.
std::string expected_name(const Value& manifest, std::string_view messages_text) {
  const std::string* name = text_member(&manifest, "name");
  if (!name) return "";
  if (name->size() < 8 || !name->starts_with("__MSG_") || !name->ends_with("__")) return *name;
  const std::string key = name->substr(6, name->size() - 8);
  const std::string* locale = text_member(&manifest, "default_locale");
  if (locale && !locale_name(*locale)) return key;
  const kv::Result<Value> messages = kv::json::parse_strict(messages_text);
  if (!messages || !messages->as_object()) return key;
  const kv::json::Member* match = nullptr;
  for (const auto& member : *messages->as_object()) {
    if (lower(member.key) == lower(key) && (!match || member.key < match->key)) match = &member;
  }
  const std::string* text = match ? text_member(&match->value, "message") : nullptr;
  return text ? *text : key;
}

bool same(const std::optional<kv::ExtensionManifestInfo>& a, const std::optional<kv::ExtensionManifestInfo>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->version == b->version && a->name == b->name && a->popup == b->popup);
}

std::array<std::string_view, 3> parts(std::string_view text) {
  std::array<std::string_view, 3> out;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) break;
    out[i] = text.substr(0, nul);
    text.remove_prefix(nul + 1);
  }
  (out[0].data() == nullptr ? out[0] : out[1].data() == nullptr ? out[1] : out[2]) = text;
  return out;
}

// Every file under `folder` by relative path with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).string()] = file_text(entry.path());
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kv::fuzz::TempFolder& root = kv::fuzz::run_folder("manifest");
  if (root.path().empty()) return 0;
  const auto [manifest_text, messages_text, wrapper_text] = parts(kv::fuzz::as_text(data, size));

  // The path of a wrapper text survives a wrapper written from it.
  if (const auto path = kv::parse_import_scripts(wrapper_text)) {
    check(kv::parse_import_scripts(kv::background_wrapper_text(*path)) == path);
  }

  const fs::path folder = fs::path(root.path()) / "ext";
  std::error_code ec;
  fs::remove_all(folder, ec);
  write_file(folder / "manifest.json", manifest_text);
  const kv::Result<Value> manifest = kv::json::parse_strict(manifest_text);
  const std::string* locale = manifest ? text_member(&*manifest, "default_locale") : nullptr;
  const std::string locale_folder = locale && locale_name(*locale) && !locale->empty() ? *locale : "en";
  write_file(folder / "_locales" / locale_folder / "messages.json", messages_text);
  if (!wrapper_text.empty()) write_file(folder / std::string(kv::kBackgroundWrapperName), wrapper_text);

  const bool repeated = manifest && has_repeated_key(*manifest);
  const auto info = kv::read_extension_manifest(folder.string());
  const std::string* version = manifest && manifest->as_object() ? text_member(&*manifest, "version") : nullptr;
  check(info.has_value() == (version != nullptr && !repeated));
  if (info) check(info->version == *version && info->name == expected_name(*manifest, messages_text));
  if (info && info->popup) {
    check(!info->popup->starts_with('/') && info->popup->find("..") == std::string::npos &&
          info->popup->find(':') == std::string::npos);
  }

  const auto before = snapshot(folder);
  const kv::WrapOutcome outcome = kv::wrap_background_worker(folder.string());
  const auto after = snapshot(folder);
  for (const auto& entry : fs::directory_iterator(root.path())) check(entry.path().filename() == "ext");
  for (const auto& [name, bytes] : after) {
    check(before.contains(name) || name == kv::kBackgroundWrapperName);
    if (name != "manifest.json" && name != kv::kBackgroundWrapperName) check(before.at(name) == bytes);
  }
  if (outcome == kv::WrapOutcome::kNotWrapped) {
    check(after == before);
    return 0;
  }
  check(outcome == kv::WrapOutcome::kWritten || outcome == kv::WrapOutcome::kUnchanged);
  const std::string wrapper = after.at(std::string(kv::kBackgroundWrapperName));
  const auto own = kv::parse_import_scripts(wrapper);
  check(own && !own->empty() && own->find("..") == std::string::npos && own->find(':') == std::string::npos);
  check(wrapper == kv::background_wrapper_text(*own));
  const kv::Result<Value> rewritten = kv::json::parse_strict(after.at("manifest.json"));
  check(rewritten.ok());
  const Value* background = rewritten->find("background");
  check(background && text_member(background, "service_worker") &&
        *text_member(background, "service_worker") == kv::kBackgroundWrapperName);
  check(same(kv::read_extension_manifest(folder.string()), info));

  check(kv::wrap_background_worker(folder.string()) == kv::WrapOutcome::kUnchanged);
  check(snapshot(folder) == after);
  return 0;
}
