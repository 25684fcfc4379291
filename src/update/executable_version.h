// The version of the program in an executable file, as that program states it: the file is run
// with kVersionFlag and must print one version text and end within a few seconds. Used before an
// update replaces the executable, since another browser started from the same file may have put
// a newer version there. Any thread; starts and reaps one child process.
#pragma once

#include <optional>
#include <string>

namespace kv {

inline constexpr char kVersionFlag[] = "--version";

// The version the program at `path` prints for kVersionFlag (trimmed: 1 to 40 of "0"-"9", "A"-"Z",
// "a"-"z", ".", "-", "+"), or none when it cannot be run, prints anything else, fails or takes
// longer than 5 seconds (then it is killed).
std::optional<std::string> read_executable_version(const std::string& path);

}  // namespace kv
