// The web-view environment of the real backend: one WebKitWebContext whose website data lives
// in the user-data folder, and one ephemeral context shared by every private view, so that
// private views see none of the normal views' cookies or storage (and the reverse). Both get
// the internal scheme, the preferred languages and the download hook when they are made.
// Lives on the event-loop thread.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk/desktop_theme.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/web_context.h"

namespace kv::platform::gtk {

class GtkWebContext final : public WebContext {
 public:
  GtkWebContext(DesktopTheme& theme, WebContextOptions options);

  const WebContextOptions& options() const override { return options_; }
  void set_preferred_color_scheme(ThemePreference scheme) override;
  void clear_browsing_data(std::function<void(bool ok)> done) override;
  bool extensions_supported() const override { return false; }
  void add_extension(const std::string& folder,
                     std::function<void(Result<BrowserExtension>)> done) override;
  void list_extensions(std::function<void(Result<std::vector<BrowserExtension>>)> done) override;
  void remove_extension(const std::string& id, std::function<void(Result<void>)> done) override;

  // The engine context a new view is made in.
  WebKitWebContext* engine_context(bool private_mode);
  DesktopTheme& theme() { return theme_; }

 private:
  void prepare(WebKitWebContext* context);

  DesktopTheme& theme_;
  WebContextOptions options_;
  GRef<WebKitWebContext> normal_;
  GRef<WebKitWebContext> private_;  // made with the first private view
};

}  // namespace kv::platform::gtk
