// Profile-file writes taken off the event loop. One writer thread builds and writes them in the
// order they were asked for, each as write_profile_file does. Every whole-file write and read of
// the process first waits for the writes queued before it, so no reader sees an older file and
// no later write is overtaken by an earlier one. The process ends with _exit: whoever ends it
// calls finish_profile_writes first.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"

namespace kv {

// Queues the save of `name` in `folder` (save_profile_file) with the text `make_text` returns,
// built on the writer thread.
void write_profile_file_later(std::string folder, std::string name, std::function<Result<std::string>()> make_text);

// Returns once every queued write is done. Nothing to wait for on the writer thread itself.
void finish_profile_writes();

}  // namespace kv
