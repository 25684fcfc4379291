#include "extensions/profile/background_wrapper.h"

#include <nlohmann/json.hpp>

#include "base/json/nlohmann_bridge.h"
#include "extensions/folder/file_text.h"
#include "extensions/profile/extension_scripts.h"

namespace kv {

namespace {

constexpr std::string_view kImportScripts = "importScripts(";

bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The strict reader: a member named twice refuses the whole text, so the wrapper and the
// manifest reader (which refuses it too) never take different values from one manifest; the
// nesting depth is bounded.
std::optional<nlohmann::json> parse_json(std::string_view text) {
  Result<nlohmann::json> value = json::parse_message(text);
  if (!value) return std::nullopt;
  return std::move(value).value();
}

// The pretty text of the manifest: 2-space indent, members in byte order of their names.
std::optional<std::string> manifest_text(const nlohmann::json& manifest) {
  try {
    return manifest.dump(2, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// The extension's own worker path, or none when there is nothing to wrap.
std::optional<std::string> own_worker_path(const std::string& folder, const nlohmann::json& background) {
  const auto type = background.find("type");
  // A module worker cannot call importScripts, so this wrapper would not work for it.
  if (type != background.end() && *type == "module") return std::nullopt;
  const auto worker = background.find("service_worker");
  if (worker == background.end() || !worker->is_string()) return std::nullopt;
  std::string path = worker->get<std::string>();
  if (path == kBackgroundWrapperName) {
    // Wrapped at an earlier load: the wrapper holds the extension's own path.
    const auto wrapper = read_file_text(folder + "/" + std::string(kBackgroundWrapperName));
    if (!wrapper) return std::nullopt;
    auto parsed = parse_import_scripts(*wrapper);
    if (!parsed) return std::nullopt;
    path = std::move(*parsed);
  }
  if (path.empty() || path.find("..") != std::string::npos || path.find(':') != std::string::npos) {
    return std::nullopt;
  }
  return path;
}

// Writes `text` to `path` unless it already holds exactly that; false on a failed write.
bool write_if_changed(const std::string& path, const std::string& text, bool& wrote) {
  const auto existing = read_file_text(path);
  if (existing && *existing == text) return true;
  if (!replace_file_text(path, text)) return false;
  // Only set here and never cleared, so one flag serves both files in wrap_background_worker.
  wrote = true;
  return true;
}

}  // namespace

std::optional<std::string> parse_import_scripts(std::string_view wrapper) {
  // The last call that starts a line, as the wrapper writes it: the path's own text may hold
  // "importScripts(" too, but no line break, which its JSON string escapes. Else the last call.
  std::size_t at = wrapper.rfind("\n" + std::string(kImportScripts));
  at = at != std::string_view::npos ? at + 1 : wrapper.rfind(kImportScripts);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = wrapper.substr(at + kImportScripts.size());
  while (!rest.empty() && is_trailing_space(rest.back())) rest.remove_suffix(1);
  while (!rest.empty() && rest.back() == ';') rest.remove_suffix(1);
  while (!rest.empty() && rest.back() == ')') rest.remove_suffix(1);
  if (rest.empty() || rest.front() != '"') return std::nullopt;
  const auto value = parse_json(rest);  // trailing white space is allowed there, nothing else
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::string background_wrapper_text(const std::string& worker_path) {
  // JSON quoting escapes quotes and backslashes in the path and is the form parse_import_scripts
  // expects.
  return std::string(background_worker_prelude()) + "\nimportScripts(" + nlohmann::json(worker_path).dump() + ");\n";
}

WrapOutcome wrap_background_worker(const std::string& folder) {
  const std::string manifest_path = folder + "/manifest.json";
  const auto text = read_file_text(manifest_path);
  auto manifest = text ? parse_json(*text) : std::nullopt;
  if (!manifest || !manifest->is_object()) return WrapOutcome::kNotWrapped;
  const auto background = manifest->find("background");
  if (background == manifest->end() || !background->is_object()) return WrapOutcome::kNotWrapped;
  const auto worker = own_worker_path(folder, *background);
  if (!worker) return WrapOutcome::kNotWrapped;
  bool wrote = false;
  // The wrapper is written before the manifest: if the second write fails, the manifest still
  // names its previous worker. `background` points into `manifest`, so the assignment below
  // changes the document that is written next.
  if (!write_if_changed(folder + "/" + std::string(kBackgroundWrapperName), background_wrapper_text(*worker), wrote)) {
    return WrapOutcome::kWriteFailed;
  }
  (*background)["service_worker"] = std::string(kBackgroundWrapperName);
  // The whole manifest is reformatted, so the first load may change its layout too; later loads
  // produce the same text again.
  const auto rewritten = manifest_text(*manifest);
  if (!rewritten) return WrapOutcome::kNotWrapped;
  if (!write_if_changed(manifest_path, *rewritten, wrote)) return WrapOutcome::kWriteFailed;
  return wrote ? WrapOutcome::kWritten : WrapOutcome::kUnchanged;
}

}  // namespace kv
