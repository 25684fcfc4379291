/*
 * Connects the page's import requests to worker threads and brings their answers back to the loop.
 * A scan or a run gets copies of what it needs, works without AppState and posts one event; the
 * handlers then change the state and message the page. The import_busy flag spans a run, from
 * start_import until handle_import_done.
 */
#include "main/import/import_events.h"

#include <exception>
#include <thread>

#include "import/import_browser_data.h"
#include "import/import_sources.h"
#include "main/app/internal_urls.h"
#include "main/downloads/download_list.h"
#include "main/pages/newtab_data.h"
#include "main/ui/ui_channel.h"

namespace kv {
namespace {

// Finds the sources on a worker and posts them; an empty list is still posted, so the page gets an
// answer.
void detect_import_sources_thread(EventProxy proxy, import::ImportFolders folders) {
  std::vector<ImportSource> sources;
  try {
    sources = import::find_import_sources(folders);
  } catch (const std::exception&) {
    sources.clear();  // a scan that cannot finish offers nothing rather than a part
  }
  (void)proxy.post(ImportSourcesFound{std::move(sources)});
}

// Scans again and looks the id up in the fresh list, since the page sends only an id and no
// earlier scan is kept. A profile that has gone since then ends as "missing".
Result<ImportResult> run_import(const import::ImportFolders& folders, const std::string& id,
                                ImportChoice choice, const std::string& temp_parent) {
  for (const ImportSource& source : import::find_import_sources(folders)) {
    if (source.id == id) return import::import_browser_data(source, choice, temp_parent);
  }
  return make_error("missing");
}

// Every failure, an exception included, becomes the run's error text, so ImportDone always
// arrives and import_busy always clears.
void import_run_thread(EventProxy proxy, import::ImportFolders folders, std::string id,
                       ImportChoice choice, std::string temp_parent) {
  Result<ImportResult> outcome = make_error("unreadable");
  try {
    outcome = run_import(folders, id, choice, temp_parent);
  } catch (const std::exception& error) {
    outcome = make_error(error.what());
  } catch (...) {
    // Catches what does not derive from std::exception; escaping the thread function, it would end
    // the whole process.
    outcome = make_error("unreadable");
  }
  (void)proxy.post(ImportDone{std::move(outcome)});
}

}  // namespace

void start_import_source_scan(AppState& state) {
  // The folders are worked out here, on the calling thread, and handed to the worker by value.
  std::thread(detect_import_sources_thread, state.proxy, import::import_folders_from_environment()).detach();
}

void start_import(AppState& state, const std::string& source_id, ImportChoice choice) {
  if (state.import_busy || !choice.any()) return;
  // Set before the thread starts, so a second request handled on the loop meanwhile is turned
  // away.
  state.import_busy = true;
  send_to_ui(state, ui_import_busy_message());
  std::thread(import_run_thread, state.proxy, import::import_folders_from_environment(), source_id, choice,
              state.store.folder)
      .detach();
}

nlohmann::json import_sources_message(const std::vector<ImportSource>& sources) {
  nlohmann::json items = nlohmann::json::array();
  for (const ImportSource& source : sources) {
    items.push_back({{"bookmarks", source.bookmarks},
                     {"browser", source.browser},
                     {"downloads", source.downloads},
                     {"engine", engine_message_name(source.engine)},
                     {"history", source.history},
                     {"id", source.id},
                     {"profile", source.profile}});
  }
  return {{"items", std::move(items)}, {"t", "importSources"}};
}

nlohmann::json import_done_message(const Result<import::ImportCounts>& outcome) {
  // A failure carries the error text and no counts, so the page must look at "ok" first.
  if (!outcome) return {{"error", outcome.error()}, {"ok", false}, {"t", "importDone"}};
  return {{"counts",
           {{"bookmarks", outcome->bookmarks}, {"downloads", outcome->downloads}, {"history", outcome->history}}},
          {"ok", true},
          {"t", "importDone"}};
}

void handle_import_sources_found(AppState& state, ImportSourcesFound event) {
  send_to_ui(state, import_sources_message(event.sources));
}

void handle_import_done(AppState& state, ImportDone event) {
  // Cleared ahead of the failure check, so a failed run does not block the next one.
  state.import_busy = false;
  if (!event.result) {
    // The error is wrapped anew because the message takes a result of counts, while the event
    // holds a result of imported data.
    send_to_ui(state, import_done_message(make_error(event.result.error())));
    return;
  }
  import::ImportCounts counts = import::merge_import_result(state.store, std::move(event.result.value()),
                                                            [](std::string_view url) { return host_without_www(url); });
  // The merge has already changed the store, and the download list takes that in before it is
  // pushed.
  merge_saved_downloads(state);
  push_downloads(state);
  refresh_newtab_pages(state);
  push_state(state);
  send_to_ui(state, ui_history_changed_message());
  // Sent last, after the page has been sent the refreshed data that these counts describe.
  send_to_ui(state, import_done_message(counts));
}

}  // namespace kv
