// Room loop: the event loop, the UserEvent variants, the proxy workers post through, and the
// dispatch of each event to its handler.
//
// The event loop of the browser: one queue of UserEvents fed through copyable proxies from any
// thread, plus the main window's events, all handled on the loop thread by run_loop_event.
// Lives on the event-loop thread (the process's main thread).
#pragma once

#include <memory>
#include <variant>

#include "main/app/app_state.h"
#include "main/loop/event_proxy.h"
#include "platform/platform.h"

namespace kv {

// The main window's events that reach the loop.
enum class WindowEvent { Resized, ScaleChanged, CloseRequested, ThemeChanged };

using LoopEvent = std::variant<WindowEvent, UserEvent>;

// What the loop does after an event: wait for the next one, or end with an exit code. An exit
// request is final.
struct LoopControl {
  bool exit_requested = false;
  int exit_code = 0;
};

// The loop callback: handles one window or user event on the loop thread.
void run_loop_event(AppState& state, LoopEvent event, LoopControl& control);

class EventLoop {
 public:
  explicit EventLoop(platform::Platform& platform);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  platform::Platform& platform() { return platform_; }
  EventProxy proxy() const { return EventProxy(queue_); }
  // Handlers for the main window that feed its events into this loop.
  platform::WindowHandlers window_handlers();

  // Runs the loop on `state` until an exit is requested; returns the exit code. Events posted
  // before this call (while start-up ran) are handled first, in order.
  int run(AppState& state);
  // Ends the queue: every later post hands its event back.
  void close();

  const LoopControl& control() const { return control_; }

 private:
  void drain();
  void dispatch(LoopEvent event);

  platform::Platform& platform_;
  std::shared_ptr<EventLoop*> self_ = std::make_shared<EventLoop*>(this);
  std::shared_ptr<EventQueue> queue_;
  AppState* state_ = nullptr;
  LoopControl control_;
};

}  // namespace kv
