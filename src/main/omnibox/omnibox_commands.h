// Room omnibox: the address bar's glue between the UI page and the omnibox module.
//
// The address bar's side of the host: the UI page's "go" and "suggest" commands, the remote
// suggestions' answer, and the address a content tab's internal search request loads.
// Lives on the event-loop thread, except the remote fetch, which runs on a worker of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/app/app_state.h"
#include "main/loop/event_proxy.h"

namespace kv {

// {"t":"go","input":text,"newTab":bool}: resolves the input and loads it in the active tab, or
// in a new foreground tab when "newTab" is the boolean true. Blank input does nothing.
void command_go(AppState& state, const nlohmann::json& message);

// {"t":"suggest","q":text,"seq":number}: answers at once with the local matches and, when
// remote suggestions are on and the query is not blank, starts the remote fetch.
void command_suggest(AppState& state, const nlohmann::json& message);

// Starts a detached worker that fetches phrases from `search_origin` and posts one
// SuggestionsReady through `proxy`.
void start_remote_suggestions(const EventProxy& proxy, std::string search_origin, std::string region,
                              std::string query, uint64_t seq);

// The remote phrases' answer, sent to the page with the request number it answers.
void handle_suggestions_ready(AppState& state, SuggestionsReady event);

// The address a tab loads for the query of its cancelled internal search address; none when the
// query is blank. The query comes from web content, so only an http or https address or the
// new-tab page is loaded as resolved; anything else (file:, data:, about:, view-source:) becomes
// a search for the text.
std::optional<std::string> search_request_address(std::string_view query, const Settings& settings);

}  // namespace kv
