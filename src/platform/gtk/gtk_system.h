// The System of the real backend: POSIX and XDG answers for arguments, folders, process and
// output. Callable from any thread; everything it reads at start-up is fixed afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace kv::platform::gtk {

// The language tag of a locale name such as "pt_BR.UTF-8@euro" ("pt-BR"), as the engine reads
// it; empty for "C", "POSIX" and their variants.
std::string locale_language_tag(std::string_view locale_name);

class GtkSystem final : public System {
 public:
  GtkSystem(int argc, char** argv);

  std::vector<std::string> args() const override { return args_; }
  std::optional<std::string> local_data_dir() const override;
  std::optional<std::string> roaming_data_dir() const override;
  std::optional<std::string> downloads_dir() const override;
  std::string temp_dir() const override;
  uint32_t process_id() const override;
  bool is_packaged_app() const override;
  int64_t unix_time_seconds() const override;
  std::string executable_path() const override { return executable_path_; }
  std::string locale_language() const override { return locale_language_; }
  Result<void> spawn_self(const std::vector<std::string>& args) override;
  Result<void> open_with_default(const std::string& path) override;
  void write_stdout(const std::string& text) override;
  void write_stderr(const std::string& text) override;
  [[noreturn]] void exit_process(int code) override;

 private:
  std::vector<std::string> args_;
  std::string executable_path_;
  std::string locale_language_;
};

}  // namespace kv::platform::gtk
