#include "platform/gtk/desktop_theme.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace kv::platform::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// A session bus to ask: without one, GLib would try to start a bus of its own, which a
// headless run must not do just to learn that there is no desktop.
bool session_bus_available() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && address[0]) {
    return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !runtime[0]) return false;
  const std::string socket = std::string(runtime) + "/bus";
  return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
}

// The portal's value: 1 prefers dark, 2 prefers light, 0 has no preference. Read wraps it in
// one or two variants depending on the portal's version.
bool color_scheme_is_dark(GVariant* value) {
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  const bool dark = g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(inner) == 1;
  g_variant_unref(inner);
  return dark;
}

}  // namespace

DesktopTheme::DesktopTheme() : cancellable_(GRef<GCancellable>::adopt(g_cancellable_new())) {
  if (!session_bus_available()) return;
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START_AT_CONSTRUCTION,
                           nullptr, kPortalName, kPortalPath, kSettingsInterface,
                           cancellable_.get(), &DesktopTheme::on_proxy_ready, this);
}

DesktopTheme::~DesktopTheme() {
  if (sync_source_) g_source_remove(sync_source_);
  // Pending calls complete with "cancelled" and never touch this object.
  g_cancellable_cancel(cancellable_.get());
  if (portal_) g_signal_handlers_disconnect_by_data(portal_.get(), this);
}

void DesktopTheme::on_proxy_ready(GObject*, GAsyncResult* result, gpointer self) {
  GErrorPtr error;
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, ErrorSlot(error));
  if (!proxy) return;  // cancelled, or no bus: the desktop stays "light"
  auto* theme = static_cast<DesktopTheme*>(self);
  theme->portal_ = GRef<GDBusProxy>::adopt(proxy);
  g_signal_connect(proxy, "g-signal", G_CALLBACK(&DesktopTheme::on_signal), theme);
  g_dbus_proxy_call(proxy, "Read", g_variant_new("(ss)", kAppearance, kColorScheme),
                    G_DBUS_CALL_FLAGS_NONE, 2000, theme->cancellable_.get(),
                    &DesktopTheme::on_read_done, theme);
}

void DesktopTheme::on_read_done(GObject* source, GAsyncResult* result, gpointer self) {
  GErrorPtr error;
  GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, ErrorSlot(error));
  if (!reply) return;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  static_cast<DesktopTheme*>(self)->set_desktop_dark(color_scheme_is_dark(value));
  g_variant_unref(value);
  g_variant_unref(reply);
}

void DesktopTheme::on_signal(GDBusProxy*, char*, char* signal, GVariant* parameters, gpointer self) {
  if (std::string(signal) != "SettingChanged") return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (std::string(space) == kAppearance && std::string(key) == kColorScheme) {
    static_cast<DesktopTheme*>(self)->set_desktop_dark(color_scheme_is_dark(value));
  }
  g_variant_unref(value);
}

void DesktopTheme::set_desktop_dark(bool dark) {
  if (dark == desktop_dark_) return;
  desktop_dark_ = dark;
  if (applied_ == ThemePreference::System) apply(ThemePreference::System);
  // Listeners may unsubscribe while being told; walk a copy.
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) listener();
}

Theme DesktopTheme::resolve(ThemePreference preference) const {
  switch (preference) {
    case ThemePreference::Light: return Theme::Light;
    case ThemePreference::Dark: return Theme::Dark;
    case ThemePreference::System: break;
  }
  return desktop_theme();
}

void DesktopTheme::apply(ThemePreference preference) {
  applied_ = preference;
  // Every set reloads GTK's whole theme (tens of milliseconds), even to the value it has: it is
  // set once, at the start of the next turn of the loop, to what was asked last. At start-up that
  // turn comes after the first web processes were started, while they load.
  if (!sync_source_) {
    sync_source_ = g_idle_add_full(G_PRIORITY_HIGH, &DesktopTheme::sync_gtk, this, nullptr);
  }
}

gboolean DesktopTheme::sync_gtk(gpointer self) {
  auto* theme = static_cast<DesktopTheme*>(self);
  theme->sync_source_ = 0;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return G_SOURCE_REMOVE;
  const gboolean dark = theme->resolve(theme->applied_) == Theme::Dark ? TRUE : FALSE;
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  if (current != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  return G_SOURCE_REMOVE;
}

int DesktopTheme::subscribe(std::function<void()> listener) {
  const int id = next_id_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void DesktopTheme::unsubscribe(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace kv::platform::gtk
