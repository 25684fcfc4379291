// Start-up housekeeping of the profile files: temporary files of saves that a killed process
// never finished. Only the process holding the profile lock runs it.
#pragma once

#include <string>

namespace kv {

// Removes the leftover temporary files of every profile file in the local and roaming folders.
void remove_leftover_saves(const std::string& local_folder, const std::string& roaming_folder);

}  // namespace kv
