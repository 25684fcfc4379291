// The GLib side of the event queue: a Waker whose wake() may be called from any thread and
// makes the loop thread run `drain` once, however many wake-ups arrived meanwhile.
#pragma once

#include <functional>
#include <memory>

#include "platform/event_queue.h"

namespace kv::platform::gtk {

std::shared_ptr<Waker> make_loop_waker(std::function<void()> drain);

}  // namespace kv::platform::gtk

namespace kv::platform::gtk {

// Runs `task` on the loop thread at its next turn (never re-entrantly inside the caller).
void run_soon(std::function<void()> task);

}  // namespace kv::platform::gtk
