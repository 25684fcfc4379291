#include "main/app/relaunch_arguments.h"

#include <string_view>

namespace kv {

std::vector<std::string> relaunch_arguments(const std::vector<std::string>& current) {
  constexpr std::string_view kProfile = "--profile";
  constexpr std::string_view kProfileEq = "--profile=";
  std::vector<std::string> kept;
  for (size_t i = 0; i < current.size(); ++i) {
    const std::string& arg = current[i];
    if (arg == kProfile) {
      if (i + 1 < current.size()) {
        kept.push_back(arg);
        kept.push_back(current[i + 1]);
        ++i;
      }
    } else if (arg.compare(0, kProfileEq.size(), kProfileEq) == 0) {
      // "--profile=" alone names a folder too (the empty one), the one this run saved to.
      kept.push_back(arg);
    }
  }
  kept.emplace_back("--after-restart");
  return kept;
}

}  // namespace kv
