// The same cases over both backends, where the interface promises the same behaviour: the
// event queue's order and hand-back with each backend's waker and loop, and completions that
// never run inside the call that asked for them.
#include <thread>

#include "gtk_test_support.h"
#include "platform/fake/fake_platform.h"

namespace kv::platform::testing {
namespace {

struct GtkBackend {
  static Platform& platform() { return gtk_platform(); }
  static bool pump_until(Platform& platform, const std::function<bool()>& done) {
    return testing::pump_until(platform, done);
  }
};

struct FakeBackend {
  static Platform& platform() {
    static fake::FakePlatform platform;
    return platform;
  }
  // The fake runs only when pumped; other threads may still be posting meanwhile.
  static bool pump_until(Platform& platform, const std::function<bool()>& done) {
    auto& fake = static_cast<fake::FakePlatform&>(platform);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (fake.pump() == 0) std::this_thread::yield();
    }
    return done();
  }
};

template <class Backend>
class PlatformContract : public ::testing::Test {
 protected:
  void SetUp() override {
    queue_ = std::make_shared<EventQueue<int>>(platform().make_waker([this] {
      ++drains_;
      while (auto event = queue_->pop()) seen_.push_back(*event);
    }));
  }
  Platform& platform() { return Backend::platform(); }
  bool pump_until(const std::function<bool()>& done) { return Backend::pump_until(platform(), done); }
  EventProxy<int> proxy() const { return EventProxy<int>(queue_); }

  std::shared_ptr<EventQueue<int>> queue_;
  std::vector<int> seen_;
  int drains_ = 0;
};

using Backends = ::testing::Types<GtkBackend, FakeBackend>;
TYPED_TEST_SUITE(PlatformContract, Backends);

TYPED_TEST(PlatformContract, PostsFromTheLoopThreadArriveInOrderInOneDrain) {
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(this->proxy().post(i));
  EXPECT_TRUE(this->seen_.empty()) << "a post never drains inside the caller";
  ASSERT_TRUE(this->pump_until([&] { return this->seen_.size() == 100; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(this->seen_[i], i);
  EXPECT_EQ(this->drains_, 1) << "wake-ups before the loop turned fold into one drain";
}

TYPED_TEST(PlatformContract, EachThreadsPostsKeepTheirOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([proxy = this->proxy(), t] {
      for (int i = 0; i < kPerThread; ++i) EXPECT_FALSE(proxy.post(t * kPerThread + i));
    });
  }
  // The loop runs while the threads post.
  ASSERT_TRUE(this->pump_until([&] { return this->seen_.size() == kThreads * kPerThread; }));
  for (auto& thread : threads) thread.join();
  std::vector<int> last(kThreads, -1);
  for (int event : this->seen_) {
    const int t = event / kPerThread;
    EXPECT_GT(event, last[t]) << "thread " << t << " out of order";
    last[t] = event;
  }
}

TYPED_TEST(PlatformContract, PostAfterCloseHandsTheEventBack) {
  EXPECT_FALSE(this->proxy().post(1));
  this->queue_->close();
  std::optional<int> back = this->proxy().post(2);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, 2);
  // A later turn of the loop sees neither the discarded nor the refused event.
  bool turned = false;
  auto marker = this->platform().make_waker([&] { turned = true; });
  marker->wake();
  ASSERT_TRUE(this->pump_until([&] { return turned; }));
  EXPECT_TRUE(this->seen_.empty());
}

}  // namespace
}  // namespace kv::platform::testing
