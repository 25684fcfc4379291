// The prompts of the security-key table: they ask to insert and touch the key (with Cancel),
// for the key's PIN, and for the account to use when the key holds several, in the texts the
// request brings (the interface language, naming the site). Called from the passkey worker,
// which blocks on the questions until they are answered, the operation's deadline passes or
// the operation is cancelled. At most one prompt is shown at a time.
//
// KeyPrompts is what the table asks; FidoPrompts shows small GTK dialogs over the main window
// (the dialogs themselves live on the loop thread); tests give the table scripted prompts.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/webauthn_api.h"

namespace kv::platform {
class Window;
}

namespace kv::platform::gtk {

// Ends a blocking question without an answer: the operation's deadline, and a test the
// question polls for the operation's cancellation.
struct PromptLimit {
  std::chrono::steady_clock::time_point deadline;
  std::function<bool()> cancelled;
};

class KeyPrompts {
 public:
  virtual ~KeyPrompts() = default;
  // Shows `text` with a Cancel button in place of the current prompt; `on_cancel` runs when the
  // user presses Cancel or closes it. Does not block.
  virtual void show_message(Window* parent, const WebAuthnPromptTexts& texts, std::string text,
                            std::function<void()> on_cancel) = 0;
  // Block until the user answers; none when they decline, the limit ends the question or the
  // prompt is closed.
  virtual std::optional<std::string> ask_pin(Window* parent, const WebAuthnPromptTexts& texts, std::string text,
                                             const PromptLimit& limit) = 0;
  virtual std::optional<std::size_t> choose_account(Window* parent, const WebAuthnPromptTexts& texts,
                                                    std::vector<std::string> accounts,
                                                    const PromptLimit& limit) = 0;
  // Closes the current prompt; a question waiting for its answer gets none. Any thread.
  virtual void close() = 0;
};

// The text of the prompt shown now, or empty: for tests. Loop thread.
std::string current_fido_prompt();

class FidoPrompts : public KeyPrompts {
 public:
  FidoPrompts();
  ~FidoPrompts() override;
  FidoPrompts(const FidoPrompts&) = delete;
  FidoPrompts& operator=(const FidoPrompts&) = delete;

  void show_message(Window* parent, const WebAuthnPromptTexts& texts, std::string text,
                    std::function<void()> on_cancel) override;
  std::optional<std::string> ask_pin(Window* parent, const WebAuthnPromptTexts& texts, std::string text,
                                     const PromptLimit& limit) override;
  std::optional<std::size_t> choose_account(Window* parent, const WebAuthnPromptTexts& texts,
                                            std::vector<std::string> accounts, const PromptLimit& limit) override;
  void close() override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace kv::platform::gtk
