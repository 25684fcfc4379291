// The handlers of the UI page's commands, one per command name, grouped by theme in the
// ui_commands_*.cpp files; ui_commands.cpp maps the names to them. Each takes the parsed message
// object and reads its members with the tolerant readers below. Lives on the event-loop thread.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/app/app_state.h"

namespace kv::ui_commands {

using Message = nlohmann::json;

// True only when the member is the JSON value true.
bool member_flag(const Message& message, std::string_view name);
// A JSON integer taken as a signed 32-bit number (its low 32 bits); 0 for a fraction, another
// type, a missing member or an integer above 2^63 - 1.
int32_t member_i32(const Message& message, std::string_view name);

// Actions, overlay and tabs (ui_commands_tabs.cpp).
void key(AppState& state, const Message& message);
void overlay(AppState& state, const Message& message);
void open(AppState& state, const Message& message);
void new_tab(AppState& state, const Message& message);
void close(AppState& state, const Message& message);
void activate(AppState& state, const Message& message);
void move(AppState& state, const Message& message);
void duplicate(AppState& state, const Message& message);
void close_others(AppState& state, const Message& message);
void zoom(AppState& state, const Message& message);
void ext_tab(AppState& state, const Message& message);

// History and clearing data (ui_commands_history.cpp).
void history(AppState& state, const Message& message);
void history_remove(AppState& state, const Message& message);
void history_clear(AppState& state, const Message& message);
void clear_data(AppState& state, const Message& message);

// Bookmarks (ui_commands_bookmarks.cpp).
void bookmark_move(AppState& state, const Message& message);
void bookmark_remove(AppState& state, const Message& message);
void bookmark_rename(AppState& state, const Message& message);

// Downloads (ui_commands_downloads.cpp).
void download_open(AppState& state, const Message& message);
void download_folder(AppState& state, const Message& message);
void downloads_clear(AppState& state, const Message& message);
void downloads_folder(AppState& state, const Message& message);

// Settings, onboarding and restart (ui_commands_profile.cpp).
void settings(AppState& state, const Message& message);
void onboarded(AppState& state, const Message& message);
void restart(AppState& state, const Message& message);

// The commands whose work belongs to other subsystems (ui_commands_subsystems.cpp).
void find(AppState& state, const Message& message);
void find_close(AppState& state, const Message& message);
void site_info(AppState& state, const Message& message);
void update_check(AppState& state, const Message& message);
void update_install(AppState& state, const Message& message);
void update_download(AppState& state, const Message& message);
void import_sources(AppState& state, const Message& message);
void import(AppState& state, const Message& message);
void ext_catalog(AppState& state, const Message& message);
void ext_install(AppState& state, const Message& message);
void ext_remove(AppState& state, const Message& message);
void ext_open(AppState& state, const Message& message);
void ext_close(AppState& state, const Message& message);
void ext_popout(AppState& state, const Message& message);
void ext_popout_close(AppState& state, const Message& message);

}  // namespace kv::ui_commands
