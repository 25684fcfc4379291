// What the program needs from the operating system: its arguments, folders, clock, process
// and output. Callable from any thread unless noted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace kv::platform {

class System {
 public:
  virtual ~System() = default;

  // Command-line arguments without the program name.
  virtual std::vector<std::string> args() const = 0;
  // Known folders; none when the system cannot tell.
  virtual std::optional<std::string> local_data_dir() const = 0;    // XDG data home
  virtual std::optional<std::string> roaming_data_dir() const = 0;  // XDG config home
  virtual std::optional<std::string> downloads_dir() const = 0;
  virtual std::string temp_dir() const = 0;
  virtual uint32_t process_id() const = 0;
  virtual bool is_packaged_app() const = 0;
  // Whole Unix seconds.
  virtual int64_t unix_time_seconds() const = 0;
  // The language of the process's character-type locale as a language tag ("ar-EG" for
  // ar_EG.UTF-8), read once at start-up; empty for the C and POSIX locales. It is the language
  // the engine gives pages when the browser names none.
  virtual std::string locale_language() const = 0;
  // The executable's path, read once at start-up.
  virtual std::string executable_path() const = 0;
  // Starts the own executable with these arguments (no shell).
  virtual Result<void> spawn_self(const std::vector<std::string>& args) = 0;
  // Opens a file or folder with the desktop's default program.
  virtual Result<void> open_with_default(const std::string& path) = 0;
  virtual void write_stdout(const std::string& text) = 0;
  virtual void write_stderr(const std::string& text) = 0;
  // Ends the process (the real backend never returns; the fake one records the code).
  virtual void exit_process(int code) = 0;
};

}  // namespace kv::platform
