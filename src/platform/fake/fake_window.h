// The in-memory main window: records every call, and lets the test change its size, scale,
// desktop theme and focus and fire its events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_registry.h"
#include "platform/window.h"

namespace kv::platform::fake {

class FakeWindow : public Window {
 public:
  FakeWindow(const WindowOptions& options, WindowHandlers handlers,
             std::shared_ptr<FakeRegistry> registry);
  ~FakeWindow() override;

  void set_title(const std::string& title) override;
  std::string title() const override { return title_; }
  void set_theme(ThemePreference theme) override;
  Theme effective_theme() const override;
  void set_background(Rgba colour) override;
  void repaint() override;
  void set_fullscreen(bool on) override;
  void restore_show_focus() override;
  bool is_foreground() const override { return foreground_; }
  PixelSize client_size() const override { return size_; }
  double scale_factor() const override { return scale_; }

  // Test controls. Each changes the value and fires the matching event, as a desktop would.
  void resize(PixelSize physical);
  void change_scale(double scale);
  void change_desktop_theme(Theme theme);
  void request_close();
  // Sets the value without an event (a window made at a given size).
  void set_client_size(PixelSize physical) { size_ = physical; }
  void set_scale(double scale) { scale_ = scale; }
  void set_foreground(bool foreground) { foreground_ = foreground; }
  void set_desktop_theme(Theme theme) { desktop_theme_ = theme; }
  void set_minimized(bool minimized) { minimized_ = minimized; }

  // What the code did.
  const WindowOptions& options() const { return options_; }
  const std::vector<std::string>& calls() const { return calls_; }
  ThemePreference theme() const { return theme_; }
  Rgba background() const { return background_; }
  bool fullscreen() const { return fullscreen_; }
  bool minimized() const { return minimized_; }
  bool visible() const { return visible_; }
  int repaints() const { return repaints_; }

 private:
  WindowOptions options_;
  WindowHandlers handlers_;
  std::shared_ptr<FakeRegistry> registry_;
  std::vector<std::string> calls_;
  std::string title_;
  ThemePreference theme_;
  Theme desktop_theme_ = Theme::Light;
  Rgba background_;
  PixelSize size_;
  double scale_ = 1.0;
  bool fullscreen_ = false;
  bool foreground_ = false;
  bool minimized_ = false;
  bool visible_ = true;
  int repaints_ = 0;
};

}  // namespace kv::platform::fake
