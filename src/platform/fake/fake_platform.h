// The in-memory backend for tests. It records every call, can be told to fail the creation of
// windows, environments and web views, lets the test fire every callback, and runs the event
// loop only when the test pumps it. Single-threaded like the real loop, except that wake-ups and
// the System may be used from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_authenticator.h"
#include "platform/fake/fake_registry.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_web_context.h"
#include "platform/fake/fake_web_view.h"
#include "platform/fake/fake_window.h"
#include "platform/platform.h"

namespace kv::platform::fake {

class FakePlatform : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  FakeSystem& system() override { return system_; }
  std::shared_ptr<Waker> make_waker(std::function<void()> drain) override;
  // Pumps until nothing is pending, runs `while_running` (the test's script of what happens
  // while the loop runs), pumps again and returns. quit_loop() stops the pumping at once.
  void run_loop() override;
  void quit_loop() override;
  // Pumps until `done()` holds or nothing is left to run; the timeout is recorded, not waited.
  void run_loop_until(const std::function<bool()>& done, int timeout_ms) override;
  Result<std::unique_ptr<Window>> create_window(const WindowOptions& options,
                                                WindowHandlers handlers) override;
  Result<std::unique_ptr<WebContext>> create_web_context(const WebContextOptions& options) override;
  Result<std::unique_ptr<WebView>> create_web_view(Window& parent, WebContext& context,
                                                   WebViewOptions options) override;
  std::shared_ptr<const WebAuthnApi> webauthn_api() override;

  // Runs the drains of woken wakers and the queued completions until none is left or the loop
  // was quit. Returns how many ran.
  int pump();

  // Failure injection: the operation fails with the text while it is set.
  std::optional<std::string> window_failure;
  std::optional<std::string> web_context_failure;
  // Decides per web view: a text makes that creation fail.
  std::function<std::optional<std::string>(const WebViewOptions&)> web_view_failure;
  void fail_all_web_views(std::string text);
  void fail_private_web_views(std::string text);
  // The first `successes` creations succeed, every later one fails.
  void fail_web_views_after(int successes, std::string text);

  // Whether environments made from now on can run browser extensions.
  bool extensions_supported = true;
  // The desktop's light or dark preference that windows made from now on start with.
  Theme desktop_theme = Theme::Light;

  // The WebAuthn table: over `authenticator` with `webauthn_api_version`, or none when
  // `webauthn_absent`; read when the table is first asked for, which loads it once.
  std::shared_ptr<FakeAuthenticator> authenticator = std::make_shared<FakeAuthenticator>();
  uint32_t webauthn_api_version = 3;
  bool webauthn_absent = false;
  int webauthn_loads() const { return webauthn_loads_; }

  // The test's script for run_loop.
  std::function<void()> while_running;

  // What exists and what happened.
  FakeWindow* window() const { return window_; }
  FakeWebContext* web_context() const { return context_; }
  const std::vector<FakeWebView*>& views() const { return registry_->live_views; }
  // The live view whose initial address or current address is `url`; null when none.
  FakeWebView* view_showing(const std::string& url) const;
  const std::vector<std::string>& log() const { return registry_->log; }
  const std::vector<std::string>& destroyed_views() const { return registry_->destroyed_views; }
  int run_loop_calls() const { return run_loop_calls_; }
  bool quit_requested() const { return quit_; }
  int web_views_created() const { return web_views_created_; }

 private:
  class FakeWaker;

  FakeSystem system_;
  std::shared_ptr<FakeRegistry> registry_ = std::make_shared<FakeRegistry>();
  std::vector<std::weak_ptr<FakeWaker>> wakers_;
  FakeWindow* window_ = nullptr;
  FakeWebContext* context_ = nullptr;
  std::atomic<bool> quit_ = false;
  int run_loop_calls_ = 0;
  int web_views_created_ = 0;
  std::once_flag webauthn_once_;
  std::shared_ptr<const WebAuthnApi> webauthn_;
  int webauthn_loads_ = 0;
};

}  // namespace kv::platform::fake
