/*
 * Turns what is typed in the address bar into navigations and suggestion lists, and decides what a
 * content tab's search request may load. A suggestion request is answered in two steps: local
 * matches go to the UI page at once, then a detached worker fetches remote phrases and posts them
 * back as SuggestionsReady. AppState is touched only on the loop thread; the worker gets its own
 * copies and a proxy.
 */
#include "main/omnibox/omnibox_commands.h"

#include <optional>
#include <thread>
#include <utility>

#include "base/text/unicode_text.h"
#include "main/app/internal_urls.h"
#include "main/ui/json_access.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_channel.h"
#include "omnibox/local_suggestions.h"
#include "omnibox/omnibox_input.h"
#include "omnibox/search_address.h"
#include "omnibox/suggestion_fetch.h"
#include "omnibox/suggestion_response.h"

namespace kv {

void command_go(AppState& state, const nlohmann::json& message) {
  // A missing or non-string "input" reads as empty text and so ends like blank input.
  const std::optional<std::string> url = resolve_omnibox_input(json_member_string(message, "input"), state.settings);
  if (!url) return;
  const auto new_tab = message.find("newTab");
  // The type test comes first because get<bool>() throws on other types; "newTab":1 therefore
  // loads in the active tab.
  if (new_tab != message.end() && new_tab->is_boolean() && new_tab->get<bool>()) {
    open_new_tab(state, *url, TabPrivacy::Normal, TabActivation::Activate);
  } else {
    navigate_active_tab(state, *url);
  }
}

void command_suggest(AppState& state, const nlohmann::json& message) {
  const std::string query = json_member_string(message, "q");
  const uint64_t seq = json_member_u64(message, "seq");
  send_to_ui(state, local_suggestions_message(local_suggestions(state.store, query), seq));
  // Trimming serves only this test; the worker receives the query as typed.
  if (!state.settings.suggestions || text::trim_white_space(query).empty()) return;
  start_remote_suggestions(state.proxy, std::string(default_search_origin()), state.settings.region, query, seq);
}

void start_remote_suggestions(const EventProxy& proxy, std::string search_origin, std::string region,
                              std::string query, uint64_t seq) {
  // post() hands the event back once the queue is closed, so the sink returns true when the loop
  // took the phrases and false when it has ended. The proxy is captured by copy because the worker
  // can outlive the caller's reference.
  SuggestionSink sink = [proxy](SuggestionResult result) {
    return !proxy.post(SuggestionsReady{std::move(result.phrases), result.seq}).has_value();
  };
  SuggestionRequest request{std::move(search_origin), std::move(region), std::move(query), seq};
  std::thread(fetch_search_suggestions_thread, std::move(sink), std::move(request)).detach();
}

// Each request has its own worker, so answers may arrive out of order; the number is passed on for
// the page to match them.
void handle_suggestions_ready(AppState& state, SuggestionsReady event) {
  send_to_ui(state, remote_suggestions_message(event.suggestions, event.seq));
}

std::optional<std::string> search_request_address(std::string_view query, const Settings& settings) {
  std::optional<std::string> url = resolve_omnibox_input(query, settings);
  if (!url) return std::nullopt;
  // The resolver keeps a typed scheme's case ("HTTPS://…"), so the test ignores it.
  const std::string scheme = text::to_lower(std::string_view(*url).substr(0, 8));
  if (scheme.starts_with("http://") || scheme.starts_with("https://") || is_newtab_url(*url)) return url;
  return search_url_for_query(query, settings);
}

}  // namespace kv
