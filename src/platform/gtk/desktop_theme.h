// The process-wide light/dark state: what the desktop prefers (the portal's colour-scheme
// setting, light when there is no portal) and what the process is asked to show. WebKitGTK has
// no colour scheme per web view, so the GTK dark preference, which pages see as
// prefers-color-scheme, is set once for the whole process. Lives on the event-loop thread.
#pragma once

#include <functional>
#include <vector>

#include <gio/gio.h>

#include "platform/gtk/gobject_ref.h"
#include "platform/types.h"

namespace kv::platform::gtk {

class DesktopTheme {
 public:
  DesktopTheme();
  ~DesktopTheme();
  DesktopTheme(const DesktopTheme&) = delete;
  DesktopTheme& operator=(const DesktopTheme&) = delete;

  // What the desktop prefers now.
  Theme desktop_theme() const { return desktop_dark_ ? Theme::Dark : Theme::Light; }
  // The theme a preference resolves to.
  Theme resolve(ThemePreference preference) const;
  // Applies a preference to the whole process: resolve() and applied() follow at once, GTK and
  // the pages at the next turn of the loop.
  void apply(ThemePreference preference);
  ThemePreference applied() const { return applied_; }

  // Called when the desktop's preference changes. Returns an id for unsubscribe().
  int subscribe(std::function<void()> listener);
  void unsubscribe(int id);

 private:
  static void on_proxy_ready(GObject* source, GAsyncResult* result, gpointer self);
  static void on_read_done(GObject* source, GAsyncResult* result, gpointer self);
  static void on_signal(GDBusProxy* proxy, char* sender, char* signal, GVariant* parameters,
                        gpointer self);
  void set_desktop_dark(bool dark);
  static gboolean sync_gtk(gpointer self);

  GRef<GCancellable> cancellable_;
  GRef<GDBusProxy> portal_;
  bool desktop_dark_ = false;
  ThemePreference applied_ = ThemePreference::System;
  guint sync_source_ = 0;
  int next_id_ = 1;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
};

}  // namespace kv::platform::gtk
