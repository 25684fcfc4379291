// The main window of the real backend: a GtkWindow whose content is a GtkOverlay; every web
// view is an overlay child placed at its own rectangle (GtkOverlay lets overlay children take
// any allocation without widening the window's minimum size). Later children lie on top.
// Lives on the event-loop thread.
#pragma once

#include <gtk/gtk.h>

#include "platform/gtk/desktop_theme.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/window.h"

namespace kv::platform::gtk {

class GtkMainWindow final : public Window {
 public:
  GtkMainWindow(DesktopTheme& theme, const WindowOptions& options, WindowHandlers handlers);
  ~GtkMainWindow() override;
  GtkMainWindow(const GtkMainWindow&) = delete;
  GtkMainWindow& operator=(const GtkMainWindow&) = delete;

  void set_title(const std::string& title) override;
  std::string title() const override { return title_; }
  void set_theme(ThemePreference theme) override;
  Theme effective_theme() const override;
  void set_background(Rgba colour) override;
  void repaint() override;
  void set_fullscreen(bool on) override;
  void restore_show_focus() override;
  bool is_foreground() const override;
  PixelSize client_size() const override;
  double scale_factor() const override;

  // Web views: adds `child` on top of every earlier child, at `bounds` (logical pixels).
  void add_child(GtkWidget* child, const Rect& bounds);
  static void set_child_bounds(GtkWidget* child, const Rect& bounds);
  // The toplevel, as the parent of dialogs.
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_.get()); }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static gboolean on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* out, gpointer);
  static gboolean deliver_resized(gpointer self);
  static gboolean show_window(gpointer self);
  void set_icon(const IconPixels& icon);

  DesktopTheme& theme_;
  WindowHandlers handlers_;
  GRef<GtkWidget> window_;
  GtkWidget* overlay_ = nullptr;  // owned by window_
  GRef<GtkCssProvider> css_;
  std::string title_;
  ThemePreference preference_;
  int theme_listener_ = 0;
  int last_width_ = -1;
  int last_height_ = -1;
  guint resize_source_ = 0;
  guint show_source_ = 0;
};

}  // namespace kv::platform::gtk
