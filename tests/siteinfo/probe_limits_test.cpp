// The probe's connection: every resolved address tried in turn, and time limits that end
// every probe, including one against a site that answers a byte at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "served_certificate.h"
#include "siteinfo/site_certificate_info.h"
#include "slow_listeners.h"

namespace kv::testing {
namespace {

using namespace std::chrono_literals;
using siteinfo::fetch_site_certificate_info;
using siteinfo::kProbeTimedOut;
using siteinfo::ProbeOptions;
using siteinfo::SocketAddress;

// Short limits, so the cases that end at a limit end soon.
ProbeOptions short_limits(std::chrono::milliseconds read, std::chrono::milliseconds overall) {
  ProbeOptions options;
  options.limits.connect = 1000ms;
  options.limits.read = read;
  options.limits.write = read;
  options.limits.overall = overall;
  return options;
}

// A resolver that answers only when released; the probe must not wait for it past its limit.
struct HeldResolver {
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();

  siteinfo::Resolver resolver() const {
    return [gate = gate](const std::string&, uint16_t port) -> Result<std::vector<SocketAddress>> {
      std::unique_lock lock(gate->mutex);
      gate->opened.wait(lock, [&] { return gate->open; });
      return std::vector<SocketAddress>{SocketAddress::from_text("127.0.0.1", port)};
    };
  }
  ~HeldResolver() {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->opened.notify_all();
  }
};

TEST(ProbeLimits, ListenersThatNeverFinishTheHandshake) {
  std::vector<unsigned char> trickle = {0x16, 0x03, 0x03, 0x40, 0x00};  // a record header promising 16 KiB
  trickle.resize(5 + 0x4000, 0);
  struct Case {
    const char* why;
    std::vector<unsigned char> bytes;
    std::chrono::milliseconds every;
    ProbeOptions options;
    std::string error;
  };
  const Case cases[] = {
      {"silent: the read limit ends the wait", {}, 0ms, short_limits(500ms, 10s), "read timed out"},
      {"silent: the overall limit comes first", {}, 0ms, short_limits(6s, 700ms), std::string(kProbeTimedOut)},
      // Each byte comes well within the read limit, so only the overall limit ends it.
      {"a byte every 100 ms", trickle, 100ms, short_limits(1500ms, 3000ms), std::string(kProbeTimedOut)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SlowListener listener(c.bytes, c.every);
    const auto info = fetch_site_certificate_info("127.0.0.1", listener.port(), c.options);
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error(), c.error);
  }
}

// A listener whose accept queue is full: further connection attempts get no answer at all,
// like a host that drops packets.
class FullListener {
 public:
  FullListener() {
    listener_ = listen_on_loopback(port_, 0);
    held_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const SocketAddress address = SocketAddress::from_text("127.0.0.1", port_);
    ::connect(held_, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
  }
  ~FullListener() {
    ::close(held_);
    ::close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  int held_ = -1;
  uint16_t port_ = 0;
};

TEST(ProbeLimits, ConnectionsThatAreNeverAnswered) {
  FullListener listener;
  struct Case {
    const char* why;
    std::chrono::milliseconds connect;
    std::chrono::milliseconds overall;
    int addresses;
    std::string error;
  };
  const Case cases[] = {
      {"the connection limit", 300ms, 10s, 1, "Connection timed out"},
      {"the overall limit during a connection", 6s, 300ms, 1, std::string(kProbeTimedOut)},
      {"the overall limit across addresses tried in turn", 300ms, 800ms, 10, std::string(kProbeTimedOut)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ProbeOptions options = short_limits(1s, c.overall);
    options.limits.connect = c.connect;
    options.resolve = [count = c.addresses](const std::string&, uint16_t port) -> Result<std::vector<SocketAddress>> {
      return std::vector<SocketAddress>(count, SocketAddress::from_text("127.0.0.1", port));
    };
    const auto info = fetch_site_certificate_info("full.test", listener.port(), options);
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error(), c.error);
  }
}

TEST(ProbeLimits, NameResolutionIsBoundedToo) {
  HeldResolver held;
  ProbeOptions options = short_limits(500ms, 300ms);
  options.resolve = held.resolver();
  const auto info = fetch_site_certificate_info("slow.test", 443, options);
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), kProbeTimedOut);
}

TEST(ProbeLimits, ResolutionAnswers) {
  struct Case {
    const char* why;
    Result<std::vector<SocketAddress>> answer;
    std::string error;
  };
  const Case cases[] = {
      {"the resolver's text", make_error("Name or service not known"), "Name or service not known"},
      {"no address at all", std::vector<SocketAddress>{}, "no address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ProbeOptions options;
    options.resolve = [answer = c.answer](const std::string&, uint16_t) { return answer; };
    const auto info = fetch_site_certificate_info("a.test", 443, options);
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error(), c.error);
  }
}

TEST(ProbeLimits, ConnectionRefusedIsTheSystemsText) {
  uint16_t port = 0;
  ::close(listen_on_loopback(port));  // a port nobody listens on any more
  const auto info = fetch_site_certificate_info("127.0.0.1", port, short_limits(1s, 5s));
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), "Connection refused");
}

class EveryAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!openssl_tool_available()) GTEST_SKIP() << "the openssl tool is not installed";
  }
  TestRoot root_;
  Key key_ = make_key();
};

// Regression: only the first address was tried, so "localhost" resolving to ::1 first answered
// "connection refused" for a server on 127.0.0.1 that the tab loads fine.
TEST_F(EveryAddress, LaterAddressesAreTriedAfterARefusal) {
  Cert leaf = make_leaf(root_, key_.get(), {"localhost"});
  ServedCertificate served(leaf.get(), key_.get());
  ASSERT_NE(served.port(), 0);
  ProbeOptions options = short_limits(2s, 10s);
  options.anchors = root_.store;
  options.resolve = [](const std::string&, uint16_t port) -> Result<std::vector<SocketAddress>> {
    // ::1 first, as Debian's default hosts file has it, and a loopback address nobody serves.
    return std::vector<SocketAddress>{SocketAddress::from_text("::1", port), SocketAddress::from_text("127.0.0.2", port),
                                      SocketAddress::from_text("127.0.0.1", port)};
  };
  const auto info = fetch_site_certificate_info("localhost", served.port(), options);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_TRUE(info->valid);
  EXPECT_EQ(info->sans, std::vector<std::string>{"localhost"});
}

TEST_F(EveryAddress, LocalhostServedOnIpv4Only) {
  Cert leaf = make_leaf(root_, key_.get(), {"localhost"});
  ServedCertificate served(leaf.get(), key_.get());
  ASSERT_NE(served.port(), 0);
  ProbeOptions options;
  options.anchors = root_.store;
  const auto info = fetch_site_certificate_info("localhost", served.port(), options);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_TRUE(info->valid);
  EXPECT_EQ(info->problem, std::nullopt);
}

}  // namespace
}  // namespace kv::testing
