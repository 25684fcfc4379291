// The event-loop proxy of this program: a copyable handle that posts a UserEvent to the loop
// thread from any thread; a post after the loop has ended hands the event back.
#pragma once

#include "main/loop/user_event.h"
#include "platform/event_queue.h"

namespace kv {

using EventProxy = platform::EventProxy<UserEvent>;
using EventQueue = platform::EventQueue<UserEvent>;

}  // namespace kv
