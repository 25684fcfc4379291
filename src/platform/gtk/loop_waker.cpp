#include "platform/gtk/loop_waker.h"

#include <glib.h>

#include <atomic>

namespace kv::platform::gtk {
namespace {

class LoopWaker final : public Waker, public std::enable_shared_from_this<LoopWaker> {
 public:
  explicit LoopWaker(std::function<void()> drain) : drain_(std::move(drain)) {}

  void wake() override {
    // One idle source at a time: later wake-ups before the drain starts are folded into it.
    if (pending_.exchange(true)) return;
    // The source keeps the waker alive until it has run; g_idle_add_full is thread-safe and
    // always defers, so a post made on the loop thread never drains re-entrantly.
    auto* self = new std::shared_ptr<LoopWaker>(shared_from_this());
    g_idle_add_full(G_PRIORITY_DEFAULT, &LoopWaker::on_idle, self, &LoopWaker::release);
  }

 private:
  static gboolean on_idle(gpointer data) {
    auto& self = *static_cast<std::shared_ptr<LoopWaker>*>(data);
    // Cleared before draining, so an event posted during the drain schedules another one.
    self->pending_.store(false);
    if (self->drain_) self->drain_();
    return G_SOURCE_REMOVE;
  }
  static void release(gpointer data) { delete static_cast<std::shared_ptr<LoopWaker>*>(data); }

  std::function<void()> drain_;
  std::atomic<bool> pending_{false};
};

}  // namespace

std::shared_ptr<Waker> make_loop_waker(std::function<void()> drain) {
  return std::make_shared<LoopWaker>(std::move(drain));
}

}  // namespace kv::platform::gtk

namespace kv::platform::gtk {

void run_soon(std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace kv::platform::gtk
