// The wrapper of an extension's background worker, "korvel-background.js": the prelude (which
// turns the worker's windows and tabs into the browser's side panel and tabs), then
// importScripts of the extension's own worker path. The manifest's "background"."service_worker"
// then names the wrapper; the extension's own path survives only inside the wrapper.
//
// Both files are replaced whole through a temporary file and only when their text changes, so a
// second load writes nothing and a failed write leaves the old files intact. Any thread (the
// loop thread calls it before adding the folder to the profile).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kBackgroundWrapperName = "korvel-background.js";

// The worker path of the last importScripts call of a wrapper text.
std::optional<std::string> parse_import_scripts(std::string_view wrapper);

// The wrapper text for the extension's own worker path.
std::string background_wrapper_text(const std::string& worker_path);

// What the wrapping step did, for tests and for nothing else.
enum class WrapOutcome {
  kNotWrapped,      // no background worker, a module worker, an unsafe path, unreadable files
  kWritten,         // the wrapper or the manifest was (re)written
  kUnchanged,       // both already held their texts
  kWriteFailed,     // a file could not be replaced; the old one stays
};

WrapOutcome wrap_background_worker(const std::string& folder);

}  // namespace kv
