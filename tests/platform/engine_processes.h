// The engine's helper processes that a test process started (its network, web and GPU
// processes), found in /proc, so that a test can wait for them to exit before it removes the
// folder they write into: the network process records each origin it kept storage for as it
// shuts down, after the last context using it is gone, and a folder removed before that comes
// back holding those records.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kv::platform::testing {

struct ProcessStat {
  std::string name;  // the kernel's short name (15 characters at most)
  char state = '?';
  pid_t parent = 0;
};

// The fields of /proc/<pid>/stat the wait needs; none when the process is gone. The name may
// hold spaces and parentheses, so the fields after it are found from its last ')'.
inline std::optional<ProcessStat> read_process_stat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const size_t open = line.find('(');
  const size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessStat stat;
  stat.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  if (!(rest >> stat.state >> stat.parent)) return std::nullopt;
  return stat;
}

// A child of this process that is one of the engine's and has not exited (a zombie has).
inline bool is_live_engine_child(const std::optional<ProcessStat>& stat) {
  return stat && stat->parent == ::getpid() && stat->state != 'Z' && stat->state != 'X' &&
         stat->name.rfind("WebKit", 0) == 0;
}

inline std::vector<pid_t> live_engine_children() {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (is_live_engine_child(read_process_stat(pid))) found.push_back(pid);
  }
  return found;
}

// True once none of `pids` is a live engine child any more (an exited one whose number was
// reused has another parent or name).
inline bool all_exited(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) {
    if (is_live_engine_child(read_process_stat(pid))) return false;
  }
  return true;
}

}  // namespace kv::platform::testing
