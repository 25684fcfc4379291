#include "main/loop/event_loop.h"

#include "main/app/exit_saving.h"
#include "main/tabs/layout.h"
#include "main/ui/ui_channel.h"
#include "main/loop/user_event_handler.h"

namespace kv {

void run_loop_event(AppState& state, LoopEvent event, LoopControl& control) {
  // Once the exit has been requested nothing more is handled: the loop is ending.
  if (control.exit_requested || state.exiting) return;
  if (auto* user_event = std::get_if<UserEvent>(&event)) {
    handle_user_event(state, std::move(*user_event));
    return;
  }
  switch (std::get<WindowEvent>(event)) {
    case WindowEvent::Resized:
    case WindowEvent::ScaleChanged:
      layout_web_views(state);
      break;
    case WindowEvent::CloseRequested:
      save_on_exit(state);
      control.exit_requested = true;
      control.exit_code = 0;
      break;
    case WindowEvent::ThemeChanged:
      push_state(state);
      break;
  }
}

EventLoop::EventLoop(platform::Platform& platform) : platform_(platform) {
  // The waker may outlive the loop (proxies keep the queue); a wake-up that was still pending
  // then reaches nothing.
  queue_ = std::make_shared<EventQueue>(platform_.make_waker([self = self_] {
    if (*self) (*self)->drain();
  }));
}

EventLoop::~EventLoop() {
  close();
  *self_ = nullptr;
}

platform::WindowHandlers EventLoop::window_handlers() {
  // Like the waker, the handlers reach the loop only while it exists.
  auto route = [self = self_](WindowEvent event) {
    return [self, event] {
      if (*self) (*self)->dispatch(event);
    };
  };
  platform::WindowHandlers handlers;
  handlers.on_resized = route(WindowEvent::Resized);
  handlers.on_scale_changed = route(WindowEvent::ScaleChanged);
  handlers.on_close_requested = route(WindowEvent::CloseRequested);
  handlers.on_theme_changed = route(WindowEvent::ThemeChanged);
  return handlers;
}

int EventLoop::run(AppState& state) {
  state_ = &state;
  // Start-up may have posted events before anything could drain them.
  drain();
  if (!control_.exit_requested) platform_.run_loop();
  state_ = nullptr;
  return control_.exit_code;
}

void EventLoop::close() { queue_->close(); }

void EventLoop::drain() {
  // Before the loop runs (during start-up) events wait in the queue.
  if (!state_) return;
  while (!control_.exit_requested) {
    auto event = queue_->pop();
    if (!event) break;
    dispatch(std::move(*event));
  }
}

void EventLoop::dispatch(LoopEvent event) {
  if (!state_ || control_.exit_requested) return;
  run_loop_event(*state_, std::move(event), control_);
  if (control_.exit_requested) platform_.quit_loop();
}

}  // namespace kv
