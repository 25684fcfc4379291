// The in-memory System for tests: every value is a public field the test sets, every effect is
// recorded. Thread-safe, because a watchdog or worker thread may write or exit.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"

namespace kv::platform::fake {

class FakeSystem : public System {
 public:
  // What the system reports. Set these before the code under test reads them.
  std::vector<std::string> arguments;
  std::optional<std::string> local_data;
  std::optional<std::string> roaming_data;
  std::optional<std::string> downloads;
  std::string temp = "/tmp";
  uint32_t pid = 4242;
  bool packaged = false;
  int64_t now = 1700000000;
  std::string executable = "/opt/korvel/korvel-browser";
  std::string locale_tag;  // the C locale
  // When set, spawn_self and open_with_default fail with this text.
  std::optional<std::string> spawn_failure;
  std::optional<std::string> open_failure;

  std::vector<std::string> args() const override { return arguments; }
  std::optional<std::string> local_data_dir() const override { return local_data; }
  std::optional<std::string> roaming_data_dir() const override { return roaming_data; }
  std::optional<std::string> downloads_dir() const override { return downloads; }
  std::string temp_dir() const override { return temp; }
  uint32_t process_id() const override { return pid; }
  bool is_packaged_app() const override { return packaged; }
  int64_t unix_time_seconds() const override { return now; }
  std::string executable_path() const override { return executable; }
  std::string locale_language() const override { return locale_tag; }
  Result<void> spawn_self(const std::vector<std::string>& args) override;
  Result<void> open_with_default(const std::string& path) override;
  void write_stdout(const std::string& text) override;
  void write_stderr(const std::string& text) override;
  // Records the code and calls on_exit; it returns, unlike the real one.
  void exit_process(int code) override;

  // What the code did.
  std::string stdout_text() const;
  std::string stderr_text() const;
  std::vector<int> exit_codes() const;
  std::vector<std::vector<std::string>> spawned() const;
  std::vector<std::string> opened() const;

  // Called (outside the lock) after each exit_process; the fake platform ends its loop here.
  std::function<void(int code)> on_exit;

 private:
  mutable std::mutex mutex_;
  std::string out_;
  std::string err_;
  std::vector<int> exits_;
  std::vector<std::vector<std::string>> spawned_;
  std::vector<std::string> opened_;
};

}  // namespace kv::platform::fake
