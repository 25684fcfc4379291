// The command line a relaunched browser starts with: the data-folder choice of this run and
// "--after-restart", nothing else.
#pragma once

#include <string>
#include <vector>

namespace kv {

// From the current arguments (program path excluded), keeps "--profile" with the argument after
// it and "--profile=<folder>", drops every other argument, then appends "--after-restart". A
// "--profile" with nothing after it is dropped, so "--after-restart" is never taken as a folder.
std::vector<std::string> relaunch_arguments(const std::vector<std::string>& current);

}  // namespace kv
