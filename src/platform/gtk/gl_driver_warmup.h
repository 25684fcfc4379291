// Loads and starts the system's GL driver on a thread of its own while GTK and the window start.
// The engine starts the driver itself on the event-loop thread when it launches its first web
// process, between the start of the interface page's process and the tab's; with the driver
// already loaded and started that call is short, so the two web processes start together.
#pragma once

namespace kv::platform::gtk {

// Starts the warm-up on a detached thread and returns at once. Nothing depends on it: without a
// driver, or where the EGL library is missing, the engine's own start-up does what it always
// does. The process must not end through exit() while it runs (see GlWarmup in platform.h).
void start_gl_driver_warmup();

}  // namespace kv::platform::gtk
