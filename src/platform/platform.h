// The platform layer's entry point: one object per process that makes windows, web-view
// environments and web views, runs the event loop and reaches the system. Code outside
// src/platform talks to the engine and the desktop only through these interfaces.
#pragma once

#include <functional>
#include <memory>

#include "base/result.h"
#include "platform/event_queue.h"
#include "platform/system.h"
#include "platform/types.h"
#include "platform/web_context.h"
#include "platform/web_view.h"
#include "platform/webauthn_api.h"
#include "platform/window.h"

namespace kv::platform {

class Platform {
 public:
  virtual ~Platform() = default;

  virtual System& system() = 0;

  // The loop: `drain` runs on the loop thread after every wake-up of the returned waker.
  virtual std::shared_ptr<Waker> make_waker(std::function<void()> drain) = 0;
  // Runs the loop on the calling thread until quit_loop().
  virtual void run_loop() = 0;
  virtual void quit_loop() = 0;
  // Runs the loop until `done()` holds or `timeout_ms` has passed: for the one bounded wait at
  // exit (clearing browsing data). The application's drain still runs meanwhile.
  virtual void run_loop_until(const std::function<bool()>& done, int timeout_ms) = 0;

  virtual Result<std::unique_ptr<Window>> create_window(const WindowOptions& options,
                                                        WindowHandlers handlers) = 0;
  virtual Result<std::unique_ptr<WebContext>> create_web_context(
      const WebContextOptions& options) = 0;
  // The one web-view operation whose failure is reported.
  virtual Result<std::unique_ptr<WebView>> create_web_view(Window& parent, WebContext& context,
                                                           WebViewOptions options) = 0;

  // The system's WebAuthn table, loaded on the first call and kept for the platform's life
  // (the process's, in the program); null when the system has none. Any thread.
  virtual std::shared_ptr<const WebAuthnApi> webauthn_api() = 0;
};

// Whether the real backend loads the GL driver on a thread of its own while GTK starts; the
// first load waits for it. Only a process that ends without running exit handlers may ask for it
// (the browser ends through exit_process): a normal exit before that first load, while the driver
// is still loading, would wait on it for ever.
enum class GlWarmup { Off, On };

// The real backend (GTK 3 and WebKitGTK); defined in platform/gtk.
std::unique_ptr<Platform> make_gtk_platform(int argc, char** argv, GlWarmup warmup = GlWarmup::Off);

}  // namespace kv::platform
