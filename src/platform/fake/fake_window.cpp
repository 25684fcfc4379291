/*
 * Setters called by the code under test store a value and log the call without firing an event.
 * The test's own changes go the other way: they store the value, then run the matching handler
 * directly, and leave the call log alone. Creation and destruction go to the registry's log, which
 * other objects share.
 */
#include "platform/fake/fake_window.h"

#include <charconv>

namespace kv::platform::fake {

std::string fake_number(double value) {
  char buffer[64];
  // Without a format argument to_chars writes the shortest text that reads back as the same
  // double, so 732.5 gives "732.5". It adds no terminating zero, hence the string built from the
  // range.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

namespace {

const char* theme_name(ThemePreference theme) {
  switch (theme) {
    case ThemePreference::Light: return "light";
    case ThemePreference::Dark: return "dark";
    case ThemePreference::System: break;
  }
  return "system";
}

}  // namespace

// The requested width and height become the physical size unscaled, which agrees with the initial
// scale of 1.0.
FakeWindow::FakeWindow(const WindowOptions& options, WindowHandlers handlers,
                       std::shared_ptr<FakeRegistry> registry)
    : options_(options),
      handlers_(std::move(handlers)),
      registry_(std::move(registry)),
      title_(options.title),
      theme_(options.theme),
      size_{options.width, options.height} {
  registry_->log.push_back("create_window " + options.title);
}

FakeWindow::~FakeWindow() { registry_->log.push_back("destroy_window"); }

void FakeWindow::set_title(const std::string& title) {
  title_ = title;
  calls_.push_back("set_title " + title);
}

void FakeWindow::set_theme(ThemePreference theme) {
  theme_ = theme;
  calls_.push_back(std::string("set_theme ") + theme_name(theme));
}

// A light or dark preference hides the desktop's theme; only the system preference lets
// desktop_theme_ through.
Theme FakeWindow::effective_theme() const {
  switch (theme_) {
    case ThemePreference::Light: return Theme::Light;
    case ThemePreference::Dark: return Theme::Dark;
    case ThemePreference::System: break;
  }
  return desktop_theme_;
}

void FakeWindow::set_background(Rgba c) {
  background_ = c;
  calls_.push_back("set_background " + std::to_string(c.r) + " " + std::to_string(c.g) + " " +
                   std::to_string(c.b) + " " + std::to_string(c.a));
}

void FakeWindow::repaint() {
  ++repaints_;
  calls_.push_back("repaint");
}

void FakeWindow::set_fullscreen(bool on) {
  fullscreen_ = on;
  calls_.push_back(on ? "set_fullscreen true" : "set_fullscreen false");
}

void FakeWindow::restore_show_focus() {
  minimized_ = false;
  visible_ = true;
  foreground_ = true;
  calls_.push_back("restore_show_focus");
}

// The size is stored first because on_resized carries no arguments: a handler has to read
// client_size() to learn it.
void FakeWindow::resize(PixelSize physical) {
  size_ = physical;
  if (handlers_.on_resized) handlers_.on_resized();
}

void FakeWindow::change_scale(double scale) {
  scale_ = scale;
  if (handlers_.on_scale_changed) handlers_.on_scale_changed();
}

// The event fires even when a light or dark preference keeps effective_theme() the same, so
// handlers must cope with no visible change.
void FakeWindow::change_desktop_theme(Theme theme) {
  desktop_theme_ = theme;
  if (handlers_.on_theme_changed) handlers_.on_theme_changed();
}

void FakeWindow::request_close() {
  if (handlers_.on_close_requested) handlers_.on_close_requested();
}

}  // namespace kv::platform::fake
