// The real backend's entry point: GTK start-up, the GLib main loop and the factories.
#include <gtk/gtk.h>

#include <mutex>

#include "platform/gtk/desktop_theme.h"
#include "platform/gtk/fido_webauthn_api.h"
#include "platform/gtk/gl_driver_warmup.h"
#include "platform/gtk/gtk_system.h"
#include "platform/gtk/gtk_web_context.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/loop_waker.h"
#include "platform/platform.h"

namespace kv::platform {
namespace {

using gtk::GtkMainWindow;
using gtk::GtkWebContext;

// Lives on the event-loop thread (the thread that made it), except system() and the wakers.
class GtkPlatform final : public Platform {
 public:
  GtkPlatform(int argc, char** argv, gtk::GlDriverWarmup warmup)
      : system_(argc, argv),
        warmup_(std::make_shared<gtk::GlDriverWarmup>(std::move(warmup))),
        loop_(g_main_loop_new(nullptr, FALSE)) {}
  ~GtkPlatform() override { g_main_loop_unref(loop_); }
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  System& system() override { return system_; }

  std::shared_ptr<Waker> make_waker(std::function<void()> drain) override {
    return gtk::make_loop_waker(std::move(drain));
  }

  void run_loop() override {
    // A quit requested before the loop ran ends it at once.
    if (quit_requested_) {
      quit_requested_ = false;
      return;
    }
    // The window is mapped in the first turn, and the engine may draw with GL from then on.
    warmup_->finish();
    g_main_loop_run(loop_);
  }

  void quit_loop() override {
    if (g_main_loop_is_running(loop_)) {
      g_main_loop_quit(loop_);
    } else {
      quit_requested_ = true;
    }
  }

  void run_loop_until(const std::function<bool()>& done, int timeout_ms) override {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
    // A short repeating tick makes each blocking iteration return to check the deadline.
    const guint tick = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                     nullptr);
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
  }

  Result<std::unique_ptr<Window>> create_window(const WindowOptions& options,
                                                WindowHandlers handlers) override {
    return std::unique_ptr<Window>(new GtkMainWindow(theme_, options, std::move(handlers)));
  }

  Result<std::unique_ptr<WebContext>> create_web_context(const WebContextOptions& options) override {
    return std::unique_ptr<WebContext>(new GtkWebContext(theme_, options));
  }

  Result<std::unique_ptr<WebView>> create_web_view(Window& parent, WebContext& context,
                                                   WebViewOptions options) override {
    auto* window = dynamic_cast<GtkMainWindow*>(&parent);
    auto* web_context = dynamic_cast<GtkWebContext*>(&context);
    if (!window || !web_context) return make_error("the window or context is not of this backend");
    return gtk::GtkWebView::create(*window, *web_context, warmup_, std::move(options));
  }

  std::shared_ptr<const WebAuthnApi> webauthn_api() override {
    std::call_once(webauthn_once_, [this] { webauthn_ = gtk::load_fido_webauthn_api(); });
    return webauthn_;
  }

 private:
  gtk::GtkSystem system_;
  std::shared_ptr<gtk::GlDriverWarmup> warmup_;  // shared with every view
  gtk::DesktopTheme theme_;
  GMainLoop* loop_;
  bool quit_requested_ = false;
  std::once_flag webauthn_once_;
  std::shared_ptr<const WebAuthnApi> webauthn_;
};

}  // namespace

std::unique_ptr<Platform> make_gtk_platform(int argc, char** argv, GlWarmup warmup) {
  // GTK's first style sheet looks up the GIO modules, which loads one of them: done before the
  // driver's thread starts, else it waits for the driver's libraries to load (one loader lock).
  g_vfs_get_default();
  // The GL driver starts on its own thread meanwhile (see gl_driver_warmup.h).
  gtk::GlDriverWarmup driver = warmup == GlWarmup::On ? gtk::GlDriverWarmup::start() : gtk::GlDriverWarmup{};
  // GTK may consume its own options (--display and the like); the System keeps the rest.
  gtk_init(&argc, &argv);
  return std::make_unique<GtkPlatform>(argc, argv, std::move(driver));
}

}  // namespace kv::platform
