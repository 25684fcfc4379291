/*
 * Runs the toplevel window: an overlay fills it, and web views lie on that overlay at bounds
 * chosen by the application. Bounds are stored on each child widget by set_child_bounds and read
 * back by on_child_position when GTK lays out the overlay. Showing the window and reporting a new
 * size are put off to idle sources, whose ids are kept so that they can be cancelled. The
 * destructor removes those sources, the theme listener and the signal handlers before it destroys
 * the widget, since they all hold a plain pointer to this object.
 */
#include "platform/gtk/gtk_window.h"

#include <cmath>
#include <cstdio>

namespace kv::platform::gtk {
namespace {

// Name under which a child widget carries its Rect.
constexpr const char* kBoundsKey = "kv-bounds";

// Widths and heights only: 99.5 becomes 100 and 0.4 becomes 0, while negative, NaN and infinite
// values also give 0.
int to_pixels(double logical) {
  if (!std::isfinite(logical) || logical <= 0) return 0;
  return static_cast<int>(std::lround(logical));
}

}  // namespace

// `theme` is kept by reference and used again in the destructor, so it must outlive the window.
GtkMainWindow::GtkMainWindow(DesktopTheme& theme, const WindowOptions& options,
                             WindowHandlers handlers)
    : theme_(theme),
      handlers_(std::move(handlers)),
      // A toplevel is owned by GTK; the holder adds a reference of its own.
      window_(GRef<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      css_(GRef<GtkCssProvider>::adopt(gtk_css_provider_new())),
      title_(options.title),
      preference_(options.theme) {
  GtkWindow* window = GTK_WINDOW(window_.get());
  gtk_window_set_title(window, title_.c_str());
  // The default size needs both values; with one missing, GTK chooses the size. For the minimum
  // size below, one positive value is enough.
  if (options.width > 0 && options.height > 0) {
    gtk_window_set_default_size(window, options.width, options.height);
  }
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = options.min_width;
    geometry.min_height = options.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (options.icon) set_icon(*options.icon);
  // Attached to this window's style context alone, so other widgets are not styled by it. It stays
  // empty until set_background loads a rule.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_.get()),
                                 GTK_STYLE_PROVIDER(css_.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  overlay_ = gtk_overlay_new();
  // The empty event box is the overlay's main child and lies beneath the web views, which are
  // added on top of it.
  gtk_container_add(GTK_CONTAINER(overlay_), gtk_event_box_new());
  gtk_container_add(GTK_CONTAINER(window), overlay_);
  // Needs no window pointer, as the bounds are found on the child itself. The disconnect in the
  // destructor matches by `this` and therefore leaves this handler alone, which does no harm
  // because it never touches the window object.
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(&GtkMainWindow::on_child_position),
                   nullptr);
  g_signal_connect(overlay_, "size-allocate", G_CALLBACK(&GtkMainWindow::on_allocate), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(&GtkMainWindow::on_delete), this);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(&GtkMainWindow::on_scale), this);

  theme_.apply(preference_);
  // The listener captures `this`, so the returned id is kept for the destructor to unsubscribe.
  theme_listener_ = theme_.subscribe([this] {
    if (handlers_.on_theme_changed) handlers_.on_theme_changed();
  });
  // The window is mapped at the start of the first loop turn, not here. A web view added to a
  // mapped window is realized at once, which costs the engine tens of milliseconds each; added
  // before, the views of start-up begin loading first and are realized while their web
  // processes start.
  gtk_widget_show_all(overlay_);
  show_source_ = g_idle_add_full(G_PRIORITY_HIGH, &GtkMainWindow::show_window, this, nullptr);
}

gboolean GtkMainWindow::show_window(gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  // Returning G_SOURCE_REMOVE ends the source, so its id is cleared first; otherwise the
  // destructor or restore_show_focus would try to remove a source that no longer exists.
  window->show_source_ = 0;
  gtk_widget_show(window->window_.get());
  return G_SOURCE_REMOVE;
}

GtkMainWindow::~GtkMainWindow() {
  theme_.unsubscribe(theme_listener_);
  if (resize_source_) g_source_remove(resize_source_);
  if (show_source_) g_source_remove(show_source_);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  g_signal_handlers_disconnect_by_data(overlay_, this);
  // Drops GTK's own reference and takes the overlay down with the window. The reference in window_
  // goes afterwards, with the member.
  gtk_widget_destroy(window_.get());
}

void GtkMainWindow::set_icon(const IconPixels& icon) {
  // Expects exactly four bytes a pixel: size 32 needs 32 * 32 * 4 = 4096 bytes, in rows of 128.
  // Anything else leaves the icon as it was. The cast comes first so that the product is computed
  // in size_t and not in int.
  if (icon.size <= 0 || icon.rgba.size() != static_cast<size_t>(icon.size) * icon.size * 4) return;
  // Copies the pixels, so the caller's icon may go away afterwards.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  auto pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.size, icon.size, icon.size * 4));
  g_bytes_unref(bytes);
  gtk_window_set_icon(GTK_WINDOW(window_.get()), pixbuf.get());
}

void GtkMainWindow::set_title(const std::string& title) {
  title_ = title;
  gtk_window_set_title(GTK_WINDOW(window_.get()), title_.c_str());
}

void GtkMainWindow::set_theme(ThemePreference theme) {
  preference_ = theme;
  theme_.apply(theme);
}

// The preference is stored rather than its outcome, so each call gives what DesktopTheme makes of
// it at that moment.
Theme GtkMainWindow::effective_theme() const { return theme_.resolve(preference_); }

void GtkMainWindow::set_background(Rgba colour) {
  char css[160];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.4f); }", colour.r,
                colour.g, colour.b, colour.a / 255.0);
  // Loading replaces what the provider held before, so repeated calls do not pile up rules.
  gtk_css_provider_load_from_data(css_.get(), css, -1, nullptr);
}

void GtkMainWindow::repaint() { gtk_widget_queue_draw(window_.get()); }

// Only a request to the window manager; the new size arrives later through on_allocate.
void GtkMainWindow::set_fullscreen(bool on) {
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_.get()));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_.get()));
  }
}

void GtkMainWindow::restore_show_focus() {
  // The window is shown right below, so the pending first show is no longer needed.
  if (show_source_) {
    g_source_remove(show_source_);
    show_source_ = 0;
  }
  gtk_window_deiconify(GTK_WINDOW(window_.get()));
  gtk_widget_show(window_.get());
  gtk_window_present(GTK_WINDOW(window_.get()));
}

bool GtkMainWindow::is_foreground() const {
  return gtk_window_is_active(GTK_WINDOW(window_.get()));
}

PixelSize GtkMainWindow::client_size() const {
  int width = 0;
  int height = 0;
  // Before the overlay is realized it has no useful allocation, so the window's own size stands
  // in. Both are in logical units: 800 by 600 at scale 2 gives 1600 by 1200 pixels.
  if (gtk_widget_get_realized(overlay_)) {
    width = gtk_widget_get_allocated_width(overlay_);
    height = gtk_widget_get_allocated_height(overlay_);
  } else {
    gtk_window_get_size(GTK_WINDOW(window_.get()), &width, &height);
  }
  const int scale = gtk_widget_get_scale_factor(window_.get());
  return PixelSize{width * scale, height * scale};
}

double GtkMainWindow::scale_factor() const {
  const int scale = gtk_widget_get_scale_factor(window_.get());
  return scale > 0 ? static_cast<double>(scale) : 1.0;
}

void GtkMainWindow::add_child(GtkWidget* child, const Rect& bounds) {
  // Stored before the child is added, so the first layout already finds its bounds.
  set_child_bounds(child, bounds);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), child);
}

void GtkMainWindow::set_child_bounds(GtkWidget* child, const Rect& bounds) {
  auto* stored = static_cast<Rect*>(g_object_get_data(G_OBJECT(child), kBoundsKey));
  // The first call attaches a Rect that the widget then owns; GLib deletes it together with the
  // widget.
  if (!stored) {
    stored = new Rect();
    g_object_set_data_full(G_OBJECT(child), kBoundsKey, stored,
                           [](gpointer data) { delete static_cast<Rect*>(data); });
  }
  // Unchanged bounds cost no new layout.
  if (*stored == bounds) return;
  *stored = bounds;
  // A child without a parent, as when add_child calls this, has nothing to lay out yet.
  if (GtkWidget* parent = gtk_widget_get_parent(child)) gtk_widget_queue_resize(parent);
}

gboolean GtkMainWindow::on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* out,
                                          gpointer) {
  const auto* bounds = static_cast<const Rect*>(g_object_get_data(G_OBJECT(child), kBoundsKey));
  // FALSE leaves the placement to GtkOverlay's default.
  if (!bounds) return FALSE;
  // Unlike the size, a position may be negative, so that a child can lie partly outside: -10.5
  // becomes -11, whereas a width of -5 becomes 0.
  out->x = static_cast<int>(std::lround(std::isfinite(bounds->x) ? bounds->x : 0));
  out->y = static_cast<int>(std::lround(std::isfinite(bounds->y) ? bounds->y : 0));
  out->width = to_pixels(bounds->width);
  out->height = to_pixels(bounds->height);
  return TRUE;
}

gboolean GtkMainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (window->handlers_.on_close_requested) window->handlers_.on_close_requested();
  return TRUE;  // the window stays; the application decides whether to close
}

void GtkMainWindow::on_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  // Moving a child queues another layout of the overlay, which ends up here with the same size.
  // Without this test the resize handler could keep setting itself off.
  if (allocation->width == window->last_width_ && allocation->height == window->last_height_) {
    return;
  }
  window->last_width_ = allocation->width;
  window->last_height_ = allocation->height;
  // Told after the allocation pass: the handler moves children, which must not happen inside it.
  if (!window->resize_source_) {
    // One source serves all size changes until it runs, so a quick series of them is reported
    // once.
    window->resize_source_ = g_idle_add(&GtkMainWindow::deliver_resized, window);
  }
}

gboolean GtkMainWindow::deliver_resized(gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  // Cleared before the handler runs, so a size change during the handler can queue a new report.
  window->resize_source_ = 0;
  if (window->handlers_.on_resized) window->handlers_.on_resized();
  return G_SOURCE_REMOVE;
}

// Needs its own report because on_allocate compares logical sizes: going from scale 1 to 2 can
// leave the width at 800 while client_size() goes from 800 to 1600.
void GtkMainWindow::on_scale(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (window->handlers_.on_scale_changed) window->handlers_.on_scale_changed();
}

}  // namespace kv::platform::gtk
