// The command line: the data-folder override, the two process flags and the start-up
// addresses. `args` are the process's arguments without the program path. Pure functions of
// their arguments (and, for file paths, of the file system); any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The folder of the first "--profile=<folder>" or "--profile <folder>" argument, as written
// (possibly empty, possibly relative); none when there is no such argument.
std::optional<std::string> init_profile_override(const std::vector<std::string>& args);

bool has_smoke_test_flag(const std::vector<std::string>& args);
bool has_after_restart_flag(const std::vector<std::string>& args);

// The address an argument designates: an http, https or file address as its normalised
// serialisation, or the file address of an existing file-system object; none otherwise.
std::optional<std::string> command_line_arg_to_url(std::string_view arg);

// Every argument that is neither an option nor the folder after "--profile", converted with
// command_line_arg_to_url, in order; empty after "--after-restart".
std::vector<std::string> collect_startup_urls(const std::vector<std::string>& args);

}  // namespace kv
