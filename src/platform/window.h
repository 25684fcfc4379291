// The main native window. Lives on the event-loop thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace kv::platform {

// Window events, delivered on the loop thread.
struct WindowHandlers {
  std::function<void()> on_resized;
  std::function<void()> on_scale_changed;
  std::function<void()> on_close_requested;  // the window stays open; the handler decides
  std::function<void()> on_theme_changed;    // the desktop's light/dark preference changed
};

// A square RGBA picture, rows top to bottom, 4 bytes per pixel.
struct IconPixels {
  int size = 0;
  std::vector<uint8_t> rgba;
};

struct WindowOptions {
  std::string title;
  int width = 0;  // inner size, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::optional<IconPixels> icon;
  ThemePreference theme = ThemePreference::System;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual void set_title(const std::string& title) = 0;
  virtual std::string title() const = 0;
  virtual void set_theme(ThemePreference theme) = 0;
  virtual Theme effective_theme() const = 0;
  virtual void set_background(Rgba colour) = 0;
  virtual void repaint() = 0;
  virtual void set_fullscreen(bool on) = 0;
  // Restores a minimised window, shows it and gives it the keyboard focus.
  virtual void restore_show_focus() = 0;
  virtual bool is_foreground() const = 0;
  // Client area in physical pixels and the current scale factor (finite, positive).
  virtual PixelSize client_size() const = 0;
  virtual double scale_factor() const = 0;
};

}  // namespace kv::platform
