// The in-memory loop: posting order, hand-back after the end, drains only when pumped.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/event_queue.h"
#include "platform/fake/fake_platform.h"

namespace kv::platform::fake {
namespace {

// Joins an event queue to the fake platform's loop: a post puts the event in the queue and wakes
// the loop, and the next pump runs the drain, which pops until the queue is empty and appends to
// seen. Tests post through proxies, pump by hand and then compare seen with what they posted. One
// test leaves the queue out and checks the same delay for a script result.
struct Loop {
  FakePlatform platform;
  std::vector<int> seen;
  std::shared_ptr<EventQueue<int>> queue;
  Loop() {
    // The drain reads the queue member when it runs, not when the waker is made, so it may be
    // created before the queue is assigned. It holds this, so a Loop must stay at its address.
    queue = std::make_shared<EventQueue<int>>(platform.make_waker([this] {
      while (auto event = queue->pop()) seen.push_back(*event);
    }));
  }
  EventProxy<int> proxy() const { return EventProxy<int>(queue); }
};

TEST(FakeEventLoop, PostsArriveFirstInFirstOutOnlyWhenPumped) {
  Loop loop;
  EventProxy<int> a = loop.proxy();
  EventProxy<int> b = a;  // copies post into the same queue
  // A post returns the refused event, so an empty result means it was accepted.
  EXPECT_FALSE(a.post(1));
  EXPECT_FALSE(b.post(2));
  EXPECT_FALSE(a.post(3));
  EXPECT_TRUE(loop.seen.empty()) << "nothing is handled before the loop runs";
  loop.platform.pump();
  EXPECT_EQ(loop.seen, (std::vector<int>{1, 2, 3}));
}

TEST(FakeEventLoop, EachThreadsPostsKeepTheirOrder) {
  Loop loop;
  constexpr int kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([proxy = loop.proxy(), t] {
      // The value encodes its origin: 1203 is post 203 of thread 2.
      for (int i = 0; i < kPerThread; ++i) EXPECT_FALSE(proxy.post(t * kPerThread + i));
    });
  }
  for (auto& thread : threads) thread.join();
  loop.platform.pump();
  ASSERT_EQ(loop.seen.size(), 4u * kPerThread);
  // Starts at -1 so that event 0, the first of thread 0, counts as an increase.
  std::vector<int> last(4, -1);
  for (int event : loop.seen) {
    const int t = event / kPerThread;
    EXPECT_GT(event, last[t]) << "thread " << t << " out of order";
    last[t] = event;
  }
}

TEST(FakeEventLoop, PostAfterTheLoopEndedHandsTheEventBack) {
  Loop loop;
  EXPECT_FALSE(loop.proxy().post(1));
  // Closing discards event 1, which was accepted but not yet drained.
  loop.queue->close();
  const auto back = loop.proxy().post(7);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, 7);
  loop.platform.pump();
  EXPECT_TRUE(loop.seen.empty()) << "events pending at the end are discarded";
  EXPECT_EQ(EventProxy<int>().post(9), std::optional<int>(9)) << "a proxy without a loop";
}

TEST(FakeEventLoop, QuitStopsThePumpAndRunLoopRunsTheScript) {
  Loop loop;
  loop.platform.while_running = [&] {
    EXPECT_FALSE(loop.proxy().post(1));
    loop.platform.pump();
    loop.platform.quit_loop();
    // Still accepted, since the queue is open, but the loop has ended and never drains it.
    EXPECT_FALSE(loop.proxy().post(2));
  };
  loop.platform.run_loop();
  EXPECT_EQ(loop.seen, (std::vector<int>{1})) << "nothing runs after quit_loop";
  EXPECT_TRUE(loop.platform.quit_requested());
}

TEST(FakeEventLoop, CompletionsArriveLaterThanTheCall) {
  FakePlatform platform;
  auto window = platform.create_window({}, {});
  auto context = platform.create_web_context({});
  ASSERT_TRUE(window.ok() && context.ok());
  auto view = platform.create_web_view(**window, **context, {});
  ASSERT_TRUE(view.ok());
  auto* fake = static_cast<FakeWebView*>(view->get());
  fake->set_script_result(std::string("{\"a\":1}"));
  std::optional<std::string> result;
  (*view)->run_script_json("x()", [&](Result<std::string> r) { result = r.value(); });
  EXPECT_FALSE(result.has_value());
  platform.pump();
  EXPECT_EQ(result, "{\"a\":1}");
}

}  // namespace
}  // namespace kv::platform::fake
