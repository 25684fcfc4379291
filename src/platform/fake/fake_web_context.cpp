/*
 * Each operation that takes a callback does its work at once and queues only the answer in the
 * registry's shared tasks. The counters and extension lists therefore show a change before its
 * callback has run. The answer is fixed when the call is made, so test controls changed before the
 * pump affect later calls only.
 */
#include "platform/fake/fake_web_context.h"

#include <algorithm>

namespace kv::platform::fake {

namespace {

// "/ext/dark/" gives "dark", and a path without a slash comes back whole. The loop keeps the last
// character, so "/" gives an empty text.
std::string last_segment(const std::string& folder) {
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

FakeWebContext::FakeWebContext(WebContextOptions options, std::shared_ptr<FakeRegistry> registry)
    : options_(std::move(options)), registry_(std::move(registry)) {}

void FakeWebContext::set_preferred_color_scheme(ThemePreference scheme) {
  color_scheme_ = scheme;
  calls_.push_back(scheme == ThemePreference::Light  ? "set_preferred_color_scheme light"
                   : scheme == ThemePreference::Dark ? "set_preferred_color_scheme dark"
                                                     : "set_preferred_color_scheme system");
}

void FakeWebContext::clear_browsing_data(std::function<void(bool ok)> done) {
  ++clears_;
  calls_.push_back("clear_browsing_data");
  registry_->tasks.push_back([done = std::move(done), ok = clear_ok_] { done(ok); });
}

void FakeWebContext::add_extension(const std::string& folder,
                                   std::function<void(Result<BrowserExtension>)> done) {
  calls_.push_back("add_extension " + folder);
  // A failing call is still logged, but it stores no extension and uses up no number.
  if (extension_failure) {
    registry_->tasks.push_back([done = std::move(done), text = *extension_failure] {
      done(make_error(text));
    });
    return;
  }
  // Numbers are not reused: after adding two extensions and removing the first, the next is
  // fake-extension-3.
  BrowserExtension extension{"fake-extension-" + std::to_string(next_extension_++),
                             last_segment(folder)};
  extensions_.push_back(extension);
  // Both lists grow and shrink together, since a folder is matched to its extension by position
  // alone.
  folders_.push_back(folder);
  registry_->tasks.push_back([done = std::move(done), extension] { done(extension); });
}

void FakeWebContext::list_extensions(
    std::function<void(Result<std::vector<BrowserExtension>>)> done) {
  calls_.push_back("list_extensions");
  if (extension_failure) {
    registry_->tasks.push_back([done = std::move(done), text = *extension_failure] {
      done(make_error(text));
    });
    return;
  }
  // The task owns a copy of the list, so an extension added or removed before the pump does not
  // alter this answer.
  registry_->tasks.push_back([done = std::move(done), list = extensions_] { done(list); });
}

void FakeWebContext::remove_extension(const std::string& id, std::function<void(Result<void>)> done) {
  calls_.push_back("remove_extension " + id);
  if (extension_failure) {
    registry_->tasks.push_back([done = std::move(done), text = *extension_failure] {
      done(make_error(text));
    });
    return;
  }
  const auto it = std::find_if(extensions_.begin(), extensions_.end(),
                               [&](const BrowserExtension& e) { return e.id == id; });
  if (it == extensions_.end()) {
    registry_->tasks.push_back([done = std::move(done), id] {
      done(make_error("no extension with the id " + id));
    });
    return;
  }
  // The folder must go first: its position is worked out from the iterator, which erasing the
  // extension invalidates.
  folders_.erase(folders_.begin() + (it - extensions_.begin()));
  extensions_.erase(it);
  registry_->tasks.push_back([done = std::move(done)] { done(ok_result()); });
}

}  // namespace kv::platform::fake
