// The prompts of the security-key table: small GTK dialogs over the main window that ask to
// insert and touch the key (with Cancel), for the key's PIN, and for the account to use when
// the key holds several. Called from the passkey worker, which blocks on the questions; the
// dialogs themselves live on the loop thread. At most one prompt is shown at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {
class Window;
}

namespace kv::platform::gtk {

// The text of the prompt shown now, or empty: for tests. Loop thread.
std::string current_fido_prompt();

class FidoPrompts {
 public:
  FidoPrompts();
  ~FidoPrompts();
  FidoPrompts(const FidoPrompts&) = delete;
  FidoPrompts& operator=(const FidoPrompts&) = delete;

  // Shows `text` with a Cancel button in place of the current prompt; `on_cancel` runs on the
  // loop thread when the user presses Cancel or closes the dialog. Does not block.
  void show_message(Window* parent, std::string text, std::function<void()> on_cancel);
  // Blocks until the user answers; none when they cancel or the prompt is closed.
  std::optional<std::string> ask_pin(Window* parent, std::string text);
  std::optional<std::size_t> choose_account(Window* parent, std::vector<std::string> accounts);
  // Closes the current prompt; a question waiting for its answer gets none. Any thread.
  void close();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace kv::platform::gtk
