// Find in page: the find bar's query is searched for by a short script in the active tab,
// which counts the matches and selects the next one; its answer reaches the bar as "found".
// The host keeps no find state: a repeated query moves on because the page's own search starts
// from the current selection. Lives on the event-loop thread.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json/nlohmann_bridge.h"
#include "main/tabs/find_and_snapshot.h"
#include "main/ui/json_access.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_channel.h"

namespace kv {

namespace {

// A function expression; the query literal and the direction are its arguments. Matches are
// counted on the lower-cased visible text, each search resuming after the previous match;
// window.find(query, caseSensitive, backwards, wrapAround, wholeWord, searchInFrames,
// showDialog) then selects and scrolls to the next match from the current selection.
constexpr std::string_view kFindInPageScript = R"JS((function (q, back) {
  if (q === '') {
    var selection = getSelection();
    if (selection) selection.removeAllRanges();
    return [false, 0];
  }
  var t = (document.body ? document.body.innerText : '').toLocaleLowerCase();
  var n = q.toLocaleLowerCase();
  var count = 0;
  for (var at = t.indexOf(n); at !== -1 && count < 9999; at = t.indexOf(n, at + n.length)) count++;
  return [window.find(q, false, back, true, false, false, false), count];
}))JS";

constexpr std::string_view kClearSelectionScript = "getSelection().removeAllRanges()";

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::string find_in_page_script(std::string_view query, bool backwards) {
  std::string script(kFindInPageScript);
  script += '(';
  // A text that cannot be a JSON string (not UTF-8) becomes the empty query.
  append_json_string(script, query);
  script += backwards ? ",true)" : ",false)";
  return script;
}

FindResult find_result_from_text(std::string_view text) {
  const Result<nlohmann::json> read = json::parse_message(trim_ascii_space(text));
  if (!read) return {};
  const nlohmann::json& value = *read;
  if (!value.is_array() || value.size() != 2 || !value[0].is_boolean() || !value[1].is_number_unsigned()) {
    return {};
  }
  const uint64_t count = value[1].get<uint64_t>();
  if (count > std::numeric_limits<uint32_t>::max()) return {};
  // The script stops at the cap; a page that changed what it calls could report more.
  return FindResult{std::min(static_cast<uint32_t>(count), kMaxFindMatches), value[0].get<bool>()};
}

void read_find_result(const EventProxy& proxy, const Result<std::string>& result) {
  (void)proxy.post(result.ok() ? find_result_from_text(*result) : FindResult{});
}

void find_in_page(AppState& state, const std::string& query, bool backwards) {
  Tab* tab = active_tab(state);
  if (tab == nullptr) return;
  tab->view->run_script_json(find_in_page_script(query, backwards),
                             [proxy = state.proxy](Result<std::string> result) {
                               read_find_result(proxy, result);
                             });
}

void close_find_in_page(AppState& state) {
  Tab* tab = active_tab(state);
  if (tab == nullptr) return;
  tab->view->run_script(std::string(kClearSelectionScript));
  tab->view->focus();
}

void handle_find_result(AppState& state, FindResult event) {
  send_to_ui(state, ui_found_message(event.found, event.count));
}

}  // namespace kv
