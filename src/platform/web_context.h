// The web-view environment and its profile: the shared user-data folder and browser arguments
// every web view is made with, and the profile-wide operations (colour scheme, clearing data,
// browser extensions). Lives on the event-loop thread; completions run there too.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/types.h"

namespace kv::platform {

struct WebContextOptions {
  std::string user_data_folder;
  std::string browser_args;  // kept as given; a backend maps what it can
  bool extensions_enabled = true;
};

struct BrowserExtension {
  std::string id;
  std::string name;
};

class WebContext {
 public:
  virtual ~WebContext() = default;

  virtual const WebContextOptions& options() const = 0;
  virtual void set_preferred_color_scheme(ThemePreference scheme) = 0;
  // Clears cookies, caches and site data; `done` gets whether it succeeded.
  virtual void clear_browsing_data(std::function<void(bool ok)> done) = 0;

  virtual bool extensions_supported() const = 0;
  virtual void add_extension(const std::string& folder,
                             std::function<void(Result<BrowserExtension>)> done) = 0;
  virtual void list_extensions(
      std::function<void(Result<std::vector<BrowserExtension>>)> done) = 0;
  virtual void remove_extension(const std::string& id,
                                std::function<void(Result<void>)> done) = 0;
};

}  // namespace kv::platform
