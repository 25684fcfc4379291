// handle_user_event: applies one UserEvent to AppState on the event-loop thread, and the
// handlers of the events about pages and tabs.
#pragma once

#include "main/app/app_state.h"

namespace kv {

void handle_user_event(AppState& state, UserEvent event);

void handle_page_message(AppState& state, PageMessage event);
void handle_url_changed(AppState& state, UrlChanged event);
void handle_title_changed(AppState& state, TitleChanged event);
void handle_search_requested(AppState& state, SearchRequested event);
void handle_open_in_new_tab(AppState& state, OpenInNewTab event);
void handle_open_from_second_instance(AppState& state, OpenFromSecondInstance event);
void handle_tab_state_changed(AppState& state, TabStateChanged event);

// True when a content page may ask for this action: a value of the shortcut table, or the
// mouse buttons' "back" and "forward".
bool is_accepted_page_action(std::string_view name);

}  // namespace kv
