// The update timer: a detached thread that only posts UpdateCheckTick.
#include <thread>

#include "main/update/update_events.h"

namespace kv {

void update_timer_thread(EventProxy proxy, std::chrono::milliseconds first, std::chrono::milliseconds period) {
  std::this_thread::sleep_for(first);
  for (;;) {
    if (proxy.post(UpdateCheckTick{})) return;  // the loop is gone
    std::this_thread::sleep_for(period);
  }
}

void start_update_timer(EventProxy proxy, bool smoke_test) {
  if (smoke_test) return;
  std::thread(update_timer_thread, std::move(proxy), std::chrono::milliseconds(kUpdateFirstTick),
              std::chrono::milliseconds(kUpdateTickPeriod))
      .detach();
}

}  // namespace kv
