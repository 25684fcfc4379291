// The in-memory web-view environment and profile. Unlike the real engine's, its profile keeps
// browser extensions (add, list, remove), so the extension code can be tested. Completions run
// when the test pumps, as later arrivals on the loop thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_registry.h"
#include "platform/web_context.h"

namespace kv::platform::fake {

class FakeWebContext : public WebContext {
 public:
  FakeWebContext(WebContextOptions options, std::shared_ptr<FakeRegistry> registry);

  const WebContextOptions& options() const override { return options_; }
  void set_preferred_color_scheme(ThemePreference scheme) override;
  void clear_browsing_data(std::function<void(bool ok)> done) override;
  bool extensions_supported() const override { return extensions_supported_; }
  void add_extension(const std::string& folder,
                     std::function<void(Result<BrowserExtension>)> done) override;
  void list_extensions(std::function<void(Result<std::vector<BrowserExtension>>)> done) override;
  void remove_extension(const std::string& id, std::function<void(Result<void>)> done) override;

  // Test controls.
  void set_extensions_supported(bool value) { extensions_supported_ = value; }
  void set_clear_result(bool ok) { clear_ok_ = ok; }
  // When set, the next extension operations fail with this text.
  std::optional<std::string> extension_failure;

  // What the code did.
  const std::vector<std::string>& calls() const { return calls_; }
  std::optional<ThemePreference> color_scheme() const { return color_scheme_; }
  int clears() const { return clears_; }
  const std::vector<BrowserExtension>& extensions() const { return extensions_; }
  // The folder each extension was added from, by position in extensions().
  const std::vector<std::string>& extension_folders() const { return folders_; }

 private:
  WebContextOptions options_;
  std::shared_ptr<FakeRegistry> registry_;
  std::vector<std::string> calls_;
  std::optional<ThemePreference> color_scheme_;
  bool extensions_supported_ = true;
  bool clear_ok_ = true;
  int clears_ = 0;
  uint64_t next_extension_ = 1;
  std::vector<BrowserExtension> extensions_;
  std::vector<std::string> folders_;
};

}  // namespace kv::platform::fake
