/*
 * Runs the platform's event loop by hand: work happens inside pump(), which alternates between
 * queued tasks and woken wakers until both are idle or the loop was quit. The platform shares one
 * registry with the windows, contexts and views it creates, and that registry carries the task
 * queue, the call log and the live views. Each creation call checks its injected failure first, so
 * a failed creation leaves no object behind.
 */
#include "platform/fake/fake_platform.h"

namespace kv::platform::fake {

// wake() just sets an atomic flag, so any thread may call it; the drain itself runs on the thread
// that pumps.
class FakePlatform::FakeWaker : public Waker {
 public:
  explicit FakeWaker(std::function<void()> drain) : drain_(std::move(drain)) {}
  void wake() override { pending_ = true; }
  // Runs the drain when a wake-up came since the last one; coalesces several into one.
  bool run_if_woken() {
    // The flag is cleared before draining, so a wake-up that arrives during the drain is kept for
    // the next pass.
    if (!pending_.exchange(false)) return false;
    drain_();
    return true;
  }

 private:
  std::function<void()> drain_;
  std::atomic<bool> pending_ = false;
};

FakePlatform::FakePlatform() {
  system_.on_exit = [this](int) { quit_loop(); };
}

// The callback captures `this`, so it is dropped before the members are destroyed.
FakePlatform::~FakePlatform() { system_.on_exit = nullptr; }

std::shared_ptr<Waker> FakePlatform::make_waker(std::function<void()> drain) {
  auto waker = std::make_shared<FakeWaker>(std::move(drain));
  // Held weakly: the caller owns the waker, and pump() skips it once it is gone.
  wakers_.push_back(waker);
  registry_->log.push_back("make_waker");
  return waker;
}

int FakePlatform::pump() {
  int ran = 0;
  bool progress = true;
  while (progress && !quit_) {
    progress = false;
    while (!registry_->tasks.empty() && !quit_) {
      // Taken off the queue before it runs, because a task may queue further tasks.
      auto task = std::move(registry_->tasks.front());
      registry_->tasks.pop_front();
      task();
      ++ran;
      progress = true;
    }
    // Indexed because a drain may call make_waker, which can reallocate the vector and invalidate
    // iterators.
    for (std::size_t i = 0; i < wakers_.size() && !quit_; ++i) {
      auto waker = wakers_[i].lock();
      if (waker && waker->run_if_woken()) {
        ++ran;
        progress = true;
      }
    }
  }
  return ran;
}

// `quit_` is not reset, so after a quit a later run pumps nothing and skips the script.
void FakePlatform::run_loop() {
  ++run_loop_calls_;
  registry_->log.push_back("run_loop");
  pump();
  if (while_running && !quit_) while_running();
  pump();
}

void FakePlatform::quit_loop() {
  quit_ = true;
  registry_->log.push_back("quit_loop");
}

void FakePlatform::run_loop_until(const std::function<bool()>& done, int timeout_ms) {
  registry_->log.push_back("run_loop_until " + std::to_string(timeout_ms));
  // A pump that ran nothing ends the wait; otherwise a condition that stays false would loop
  // forever.
  while (!done() && pump() > 0) {
  }
}

Result<std::unique_ptr<Window>> FakePlatform::create_window(const WindowOptions& options,
                                                            WindowHandlers handlers) {
  if (window_failure) return make_error(*window_failure);
  auto window = std::make_unique<FakeWindow>(options, std::move(handlers), registry_);
  window->set_desktop_theme(desktop_theme);
  // A plain observer: the caller owns the window, and the pointer is good only while the caller
  // keeps it.
  window_ = window.get();
  return std::unique_ptr<Window>(std::move(window));
}

Result<std::unique_ptr<WebContext>> FakePlatform::create_web_context(
    const WebContextOptions& options) {
  if (web_context_failure) return make_error(*web_context_failure);
  registry_->log.push_back("create_web_context " + options.user_data_folder);
  auto context = std::make_unique<FakeWebContext>(options, registry_);
  context->set_extensions_supported(extensions_supported);
  context_ = context.get();
  return std::unique_ptr<WebContext>(std::move(context));
}

Result<std::unique_ptr<WebView>> FakePlatform::create_web_view(Window&, WebContext& context,
                                                               WebViewOptions options) {
  if (web_view_failure) {
    // Asked before the options are moved into the view. A refused creation is neither counted nor
    // logged.
    if (auto failure = web_view_failure(options)) return make_error(*failure);
  }
  ++web_views_created_;
  registry_->log.push_back(std::string("create_web_view ") + options.initial_url +
                           (options.private_mode ? " private" : ""));
  auto view = std::make_unique<FakeWebView>(static_cast<uint64_t>(web_views_created_),
                                            std::move(options),
                                            dynamic_cast<FakeWebContext*>(&context), registry_);
  return std::unique_ptr<WebView>(std::move(view));
}

std::shared_ptr<const WebAuthnApi> FakePlatform::webauthn_api() {
  // Settings are read on the first call only. An absent table still counts as a load and leaves
  // the result null.
  std::call_once(webauthn_once_, [this] {
    ++webauthn_loads_;
    if (webauthn_absent) return;
    // The table keeps the authenticator alive as long as any worker holds the table.
    auto keeper = authenticator;
    auto table = std::make_shared<WebAuthnApi>(keeper->table(webauthn_api_version));
    // The deleter does nothing itself; its captures are what own the table and the authenticator.
    webauthn_ = std::shared_ptr<const WebAuthnApi>(table.get(), [table, keeper](const WebAuthnApi*) {});
  });
  return webauthn_;
}

void FakePlatform::fail_all_web_views(std::string text) {
  web_view_failure = [text](const WebViewOptions&) { return std::optional<std::string>(text); };
}

void FakePlatform::fail_private_web_views(std::string text) {
  web_view_failure = [text](const WebViewOptions& options) {
    return options.private_mode ? std::optional<std::string>(text) : std::nullopt;
  };
}

void FakePlatform::fail_web_views_after(int successes, std::string text) {
  // Shared so that copies of the std::function use one count. With 2 successes, the first two
  // calls pass and the third fails.
  auto left = std::make_shared<int>(successes);
  web_view_failure = [left, text](const WebViewOptions&) -> std::optional<std::string> {
    if (*left > 0) {
      --*left;
      return std::nullopt;
    }
    return text;
  };
}

FakeWebView* FakePlatform::view_showing(const std::string& url) const {
  for (FakeWebView* view : registry_->live_views) {
    if (view->current_url() == url || view->options().initial_url == url) return view;
  }
  return nullptr;
}

}  // namespace kv::platform::fake
