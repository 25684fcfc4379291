#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/app/command_line.h"
#include "main/loop/event_proxy.h"
#include "main/single_instance/single_instance_client.h"
#include "main/single_instance/single_instance_listener.h"
#include "main/single_instance/single_instance_port.h"
#include "main/single_instance/single_instance_protocol.h"
#include "main/single_instance/single_instance_socket.h"
#include "../../support/temp_folder.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using Urls = std::vector<std::string>;

TEST(SingleInstancePort, HashesTheLowerCasedFolderText) {
  struct Case {
    const char* text;
    uint16_t port;
  };
  const Case cases[] = {
      {"", 41261},  // the offset basis alone
      {"/home/u/p", 41850},
      {"/tmp/Korvel Browser", 42639},
      {"/HOME/Ä", 42085},  // full lower-casing, not ASCII only
      {"/home/ä", 42085},
      {"ΟΔΟΣ", 41718},  // a final capital sigma becomes the final small sigma
      {"οδος", 41718},
      {"οδοσ", 41337},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(single_instance_port_for_text(c.text), c.port);
  }
}

// Two spellings of one folder must meet on one port, or two browsers rewrite the same files.
TEST(SingleInstancePort, EverySpellingOfAFolderGivesOneKey) {
  struct Case {
    const char* folder;
    const char* key;
  };
  const Case cases[] = {
      {"p", "/home/u/p"},        {"./p", "/home/u/p"},     {"p/", "/home/u/p"},
      {"a/../p", "/home/u/p"},   {"/home/u//p/.", "/home/u/p"}, {"", "/home/u"},
      {".", "/home/u"},          {"..", "/home"},          {"/", "/"},
      {"/x/y/../../..", "/"},    {"/Data/Korvel", "/Data/Korvel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(single_instance_folder_key(c.folder, "/home/u"), c.key);
  }
  EXPECT_EQ(single_instance_port("p"), single_instance_port("./p/"));
}

// Regression: a link to a profile got a port of its own, so two browsers wrote one folder.
TEST(SingleInstancePort, LinksToAFolderGiveItsKey) {
  testing::TempFolder folder;
  const std::string real = folder.file("prof");
  std::filesystem::create_directory(real);
  std::filesystem::create_symlink(real, folder.file("link"));
  std::filesystem::create_symlink("link", folder.file("link2"));  // a relative link to a link
  const std::string key = single_instance_folder_key(real, "/");
  EXPECT_EQ(single_instance_folder_key(folder.file("link"), "/"), key);
  EXPECT_EQ(single_instance_folder_key("link2/", folder.path()), key);
  EXPECT_EQ(single_instance_folder_key(folder.file("link/new/.."), "/"), key);
  // A folder not made yet under a link resolves as far as it exists.
  EXPECT_EQ(single_instance_folder_key(folder.file("link/new"), "/"), key + "/new");
  EXPECT_EQ(single_instance_port(folder.file("link")), single_instance_port(real));
}

TEST(HandoverProtocol, RequestAndReplyBytes) {
  EXPECT_EQ(handover_request({"https://a.example/", "file:///tmp/x"}),
            "korvel-browser/1\nhttps://a.example/\nfile:///tmp/x\n");
  EXPECT_EQ(handover_request({}), "korvel-browser/1\n\n");
  struct Case {
    std::string reply;
    bool accepted;
  };
  const Case replies[] = {{"ok\n", true}, {" ok \r\n", true}, {"ok", true},       {"", false},
                          {"OK\n", false}, {"ok!\n", false},  {"o\xFFk", false}, {"ok\nok\n", false}};
  for (const Case& c : replies) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(is_handover_accepted(c.reply), c.accepted);
  }
}

// The socket table the kernel prints: the owner is found by the exact pair of endpoints.
TEST(PeerSocketOwner, FindsTheLineWithBothEndpoints) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:A1F4 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0\n"
      "   1: 0100007F:A1F4 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 2 1 0\n"
      "   2: 0100007F:D431 0100007F:A1F4 01 00000000:00000000 00:00000000 00000000  1001        0 3 1 0\n"
      "   3: 0100007F:D432 0100007F:A1F4 01 00000000:00000000 00:00000000 00000000  bad         0 4 1 0\n";
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  const TcpEndpoint listener{loopback, 0xA1F4};
  EXPECT_EQ(find_tcp_socket_owner(table, {loopback, 0xD431}, listener), 1001u);
  EXPECT_EQ(find_tcp_socket_owner(table, listener, {loopback, 0xD431}), 1000u);
  EXPECT_EQ(find_tcp_socket_owner(table, {loopback, 0xD433}, listener), std::nullopt);
  EXPECT_EQ(find_tcp_socket_owner(table, {loopback, 0xD432}, listener), std::nullopt);
  EXPECT_EQ(find_tcp_socket_owner("", listener, listener), std::nullopt);
}

TEST(PeerSocketOwner, FindsThisUserAtBothEndsOfARealConnection) {
  Result<SocketFd> listener = listen_on_loopback(0, 4);
  ASSERT_TRUE(listener.ok()) << listener.error();
  const uint16_t port = local_endpoint(listener->get())->port;
  Result<SocketFd> client = connect_to_loopback(port, 800ms);
  ASSERT_TRUE(client.ok()) << client.error();
  // Before accept the connection waits in the backlog; its entry already names the owner.
  EXPECT_EQ(peer_socket_owner(client->get()), ::geteuid());
  SocketFd accepted(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(accepted.valid());
  EXPECT_EQ(peer_socket_owner(accepted.get()), ::geteuid());
}

TEST(HandoverSockets, AreCloseOnExec) {
  Result<SocketFd> listener = listen_on_loopback(0, 4);
  ASSERT_TRUE(listener.ok());
  Result<SocketFd> client = connect_to_loopback(local_endpoint(listener->get())->port, 800ms);
  ASSERT_TRUE(client.ok());
  EXPECT_TRUE(::fcntl(listener->get(), F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(::fcntl(client->get(), F_GETFD) & FD_CLOEXEC);
}

// A running listener on a port of its own, its event queue, and raw clients.
class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<SocketFd> socket = listen_on_loopback(0, kListenBacklog);
    ASSERT_TRUE(socket.ok()) << socket.error();
    port_ = local_endpoint(socket->get())->port;
    listener_ = std::move(*socket);
  }

  void TearDown() override { stop(); }

  void start(std::chrono::milliseconds deadline = 2000ms) {
    ListenerOptions options;
    options.deadline = deadline;
    options.to_url = command_line_arg_to_url;
    thread_ = std::thread(single_instance_listener_thread, EventProxy(queue_), std::move(listener_), options);
  }

  // Ends the loop, then hands one more valid request to the listener so it notices and returns.
  void stop() {
    if (!thread_.joinable()) return;
    queue_->close();
    (void)send_raw("korvel-browser/1\n\n");
    thread_.join();
  }

  HandshakeOptions client_options() const {
    HandshakeOptions options;
    options.port = port_;
    return options;
  }

  // Sends `bytes`, ends the sending direction, and returns what came back before the close.
  std::string send_raw(std::string_view bytes, bool end_sending = true) {
    Result<SocketFd> connection = connect_to_loopback(port_, 800ms);
    if (!connection) return "<no connection>";
    ::send(connection->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (end_sending) ::shutdown(connection->get(), SHUT_WR);
    return read_all(connection->get());
  }

  static std::string read_all(int fd) {
    std::string reply;
    char buffer[64];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return reply;
      reply.append(buffer, static_cast<size_t>(n));
    }
  }

  // Every OpenFromSecondInstance posted so far, in order.
  std::vector<Urls> handed_over() {
    std::vector<Urls> lists;
    while (std::optional<UserEvent> event = queue_->pop()) {
      if (auto* open = std::get_if<OpenFromSecondInstance>(&*event)) lists.push_back(open->urls);
    }
    return lists;
  }

  std::shared_ptr<EventQueue> queue_ = std::make_shared<EventQueue>(nullptr);
  SocketFd listener_;
  uint16_t port_ = 0;
  std::thread thread_;
};

TEST_F(ListenerTest, TwoAddressesAreHandedOverInOrder) {
  start();
  EXPECT_TRUE(try_hand_over({"https://b.example/two", "https://a.example/one"}, client_options()));
  EXPECT_EQ(handed_over(), (std::vector<Urls>{{"https://b.example/two", "https://a.example/one"}}));
}

TEST_F(ListenerTest, EmptyListOnlyRaisesTheWindow) {
  start();
  EXPECT_TRUE(try_hand_over({}, client_options()));
  EXPECT_EQ(handed_over(), std::vector<Urls>{Urls{}});
}

TEST_F(ListenerTest, LinesAreConvertedAndCarriageReturnsDropped) {
  start();
  EXPECT_EQ(send_raw("korvel-browser/1\r\nHTTPS://A.EXAMPLE\r\n\r\nnot an address\nmailto:x@y\nhttps://b.example/"),
            "ok\n");
  EXPECT_EQ(handed_over(), (std::vector<Urls>{{"https://a.example/", "https://b.example/"}}));
}

TEST_F(ListenerTest, MalformedRequestsAreClosedWithoutReplyOrEvent) {
  start();
  const std::string requests[] = {
      "korvel-browser/2\nhttps://a.example/\n",  // another version
      " korvel-browser/1\nhttps://a.example/\n",  // a leading blank
      "KORVEL-BROWSER/1\nhttps://a.example/\n",  // another case
      "korvel-browser/1 \n",                      // a trailing blank
      "korvel-browser/1\r\r\n",                   // only one "\r" is dropped
      "",                                         // nothing at all
      "korvel-browser/1\n\xC3\n",                 // invalid UTF-8
  };
  for (const std::string& request : requests) {
    SCOPED_TRACE(request);
    EXPECT_EQ(send_raw(request), "");
  }
  EXPECT_TRUE(handed_over().empty());
  EXPECT_TRUE(try_hand_over({"https://still.example/"}, client_options()));  // still serving
  EXPECT_EQ(handed_over(), (std::vector<Urls>{{"https://still.example/"}}));
}

TEST_F(ListenerTest, SilentClientIsClosedAtTheDeadline) {
  start(300ms);
  EXPECT_EQ(send_raw("", /*end_sending=*/false), "");
  EXPECT_TRUE(handed_over().empty());
}

// A client that keeps sending a little at a time must not hold the listener past one deadline.
TEST_F(ListenerTest, TricklingClientIsClosedAtTheDeadline) {
  start(300ms);
  Result<SocketFd> connection = connect_to_loopback(port_, 800ms);
  ASSERT_TRUE(connection.ok());
  bool closed = false;
  const std::string header = "korvel-browser/1\n";
  for (size_t i = 0; i < 40 && !closed; ++i) {
    closed = ::send(connection->get(), header.data() + i % header.size(), 1, MSG_NOSIGNAL) < 0;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(closed) << "the listener kept the connection open for 2 s of trickling";
  EXPECT_TRUE(handed_over().empty());
}

TEST_F(ListenerTest, OversizedRequestIsCutAt64KiB) {
  start();
  // A filler line that is no address, then an address the cut leaves with nine of its "y"s.
  std::string request = "korvel-browser/1\nhttps://a.example/\n";
  request += std::string(kHandoverRequestMaxBytes - request.size() - 28, '#') + "\n";
  request += "https://c.example/" + std::string(100, 'y') + "\nhttps://late.example/\n";
  (void)send_raw(request);
  EXPECT_EQ(handed_over(), (std::vector<Urls>{{"https://a.example/", "https://c.example/" + std::string(9, 'y')}}));
}

TEST_F(ListenerTest, CutThroughACharacterDropsTheRequest) {
  start();
  std::string request = "korvel-browser/1\nhttps://a.example/";
  request += std::string(kHandoverRequestMaxBytes - 1 - request.size(), 'x');
  request += "\u00E9\n";  // its first byte is the request's last
  EXPECT_EQ(send_raw(request), "");
  EXPECT_TRUE(handed_over().empty());
}

TEST_F(ListenerTest, RequestWaitingInTheBacklogIsServedOnceTheListenerRuns) {
  bool handed = false;
  std::thread client([&] { handed = try_hand_over({"https://queued.example/"}, client_options()); });
  std::this_thread::sleep_for(200ms);  // the request waits while the application starts
  start();
  client.join();
  EXPECT_TRUE(handed);
  EXPECT_EQ(handed_over(), (std::vector<Urls>{{"https://queued.example/"}}));
}

TEST_F(ListenerTest, NoOkAfterTheLoopHasEndedAndTheListenerStops) {
  start();
  queue_->close();
  EXPECT_FALSE(try_hand_over({"https://lost.example/"}, client_options()));
  thread_.join();
  EXPECT_FALSE(connect_to_loopback(port_, 800ms).ok()) << "the listening socket stays open";
}

TEST_F(ListenerTest, ConnectionOfAnotherUserIsClosedWithoutReply) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  start();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As "nobody": exit 0 when the listener closed without a reply, 1 when it replied.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    Result<SocketFd> connection = connect_to_loopback(port_, 800ms);
    if (!connection) ::_exit(3);
    const std::string request = "korvel-browser/1\nhttps://intruder.example/\n";
    ::send(connection->get(), request.data(), request.size(), MSG_NOSIGNAL);
    ::shutdown(connection->get(), SHUT_WR);
    ::_exit(read_all(connection->get()).empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(handed_over().empty());
}

class HandshakeTest : public ::testing::Test {
 protected:
  // A port that was free a moment ago.
  static uint16_t free_port() {
    Result<SocketFd> socket = listen_on_loopback(0, 1);
    return socket ? local_endpoint(socket->get())->port : 0;
  }
  HandshakeOptions fast(uint16_t port) const {
    HandshakeOptions options;
    options.port = port;
    options.pause = 1ms;
    options.io_timeout = 200ms;
    return options;
  }
};

TEST_F(HandshakeTest, FirstStartListensAndSecondHandsOver) {
  const uint16_t port = free_port();
  SingleInstanceStart first = single_instance_handshake({}, fast(port));
  ASSERT_EQ(first.role, SingleInstanceRole::kListening);
  auto queue = std::make_shared<EventQueue>(nullptr);
  ListenerOptions options;
  options.to_url = command_line_arg_to_url;
  std::thread listener(single_instance_listener_thread, EventProxy(queue), std::move(first.listener), options);

  SingleInstanceStart second = single_instance_handshake({"https://a.example/"}, fast(port));
  EXPECT_EQ(second.role, SingleInstanceRole::kHandedOver);
  EXPECT_FALSE(second.listener.valid());

  // After the loop has ended the listener refuses the next request and frees the port, which
  // the next start then takes.
  queue->close();
  EXPECT_EQ(single_instance_handshake({}, fast(port)).role, SingleInstanceRole::kListening);
  listener.join();
}

TEST_F(HandshakeTest, PortHeldByAServerThatNeverRepliesGivesAStandaloneInstance) {
  Result<SocketFd> squatter = listen_on_loopback(0, 16);
  ASSERT_TRUE(squatter.ok());
  const uint16_t port = local_endpoint(squatter->get())->port;
  EXPECT_EQ(single_instance_handshake({"https://a.example/"}, fast(port)).role, SingleInstanceRole::kStandalone);
  // All three tries connected and waited for a reply.
  int pending = 0;
  ::fcntl(squatter->get(), F_SETFL, O_NONBLOCK);
  while (SocketFd(::accept4(squatter->get(), nullptr, nullptr, SOCK_CLOEXEC)).valid()) ++pending;
  EXPECT_EQ(pending, kBindTries);
}

TEST_F(HandshakeTest, AfterRestartOnlyBindingIsTried) {
  Result<SocketFd> holder = listen_on_loopback(0, 16);
  ASSERT_TRUE(holder.ok());
  const uint16_t port = local_endpoint(holder->get())->port;
  HandshakeOptions options = fast(port);
  options.after_restart = true;
  EXPECT_EQ(single_instance_handshake({"https://a.example/"}, options).role, SingleInstanceRole::kStandalone);
  ::fcntl(holder->get(), F_SETFL, O_NONBLOCK);
  EXPECT_FALSE(SocketFd(::accept4(holder->get(), nullptr, nullptr, SOCK_CLOEXEC)).valid()) << "it forwarded";

  // Once the old process frees the port within the 50 tries, the relaunched one listens.
  std::thread release([&] {
    std::this_thread::sleep_for(20ms);
    holder->reset();
  });
  options.pause = 5ms;
  EXPECT_EQ(single_instance_handshake({}, options).role, SingleInstanceRole::kListening);
  release.join();
}

// The hand-over asks who owns the listening socket: a connection still in the backlog is listed
// with uid 0 by some kernels, so its own row cannot tell whose listener it reached.
TEST(ListenerOwner, IsTheOwnerOfTheListenRowForThePort) {
  const std::string header =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  const std::string listen = "   0: 0100007F:A1F4 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1\n";
  const std::string waiting = "   1: 0100007F:A1F4 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 0\n";
  const std::string client = "   2: 0100007F:D431 0100007F:A1F4 01 00000000:00000000 00:00000000 00000000  1000        0 3\n";
  struct Case {
    const char* why;
    std::string table;
    std::optional<uid_t> expected;
  } cases[] = {
      {"the backlog's uid 0 does not count", header + waiting + listen + client, 1000u},
      {"a listener on every address", header + "   0: 00000000:A1F4 00000000:0000 0A 0 0 0  1002 0 1\n", 1002u},
      {"no listener, only connections", header + waiting + client, std::nullopt},
      {"a listener on another address", header + "   0: 0200007F:A1F4 00000000:0000 0A 0 0 0  1000 0 1\n",
       std::nullopt},
      {"a listener on another port", header + "   0: 0100007F:A1F5 00000000:0000 0A 0 0 0  1000 0 1\n",
       std::nullopt},
      {"a socket bound but not listening", header + "   0: 0100007F:A1F4 00000000:0000 07 0 0 0  1000 0 1\n",
       std::nullopt},
      {"two listeners of different users", header + listen + "   3: 00000000:A1F4 00000000:0000 0A 0 0 0  1001 0 1\n",
       std::nullopt},
      {"an unreadable owner", header + "   0: 0100007F:A1F4 00000000:0000 0A 0 0 0  bad 0 1\n", std::nullopt},
      {"empty table", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(find_listener_owner(c.table, 0xA1F4), c.expected);
  }
}

// Runs `body` in a child process as an ordinary user ("nobody" when the test runs as root, where
// every socket would look owned by the same uid 0); the child's exit code, or -1.
int run_as_ordinary_user(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ListenerOwner, AsAnOrdinaryUserTheSecondStartHandsOver) {
  const int code = run_as_ordinary_user([] {
    Result<SocketFd> listener = listen_on_loopback(0, kListenBacklog);
    if (!listener) return 10;
    const uint16_t port = local_endpoint(listener->get())->port;
    // A connection waits in the backlog: the listening socket still names this user.
    Result<SocketFd> waiting = connect_to_loopback(port, 800ms);
    if (!waiting) return 11;
    if (loopback_listener_owner(port) != ::geteuid()) return 12;
    waiting->reset();

    auto queue = std::make_shared<EventQueue>(nullptr);
    ListenerOptions options;
    options.to_url = command_line_arg_to_url;
    std::thread thread(single_instance_listener_thread, EventProxy(queue), std::move(*listener), options);
    HandshakeOptions client;
    client.port = port;
    client.pause = 1ms;
    const bool handed_over = single_instance_handshake({"https://a.example/"}, client).role ==
                             SingleInstanceRole::kHandedOver;
    // One more request after the loop's end: the listener's post fails and it stops.
    queue->close();
    if (Result<SocketFd> last = connect_to_loopback(port, 800ms)) {
      const std::string_view request = "korvel-browser/1\n\n";
      ::send(last->get(), request.data(), request.size(), MSG_NOSIGNAL);
      ::shutdown(last->get(), SHUT_WR);
      char byte;
      while (::recv(last->get(), &byte, 1, 0) > 0) {
      }
    }
    thread.join();
    return handed_over ? 0 : 13;
  });
  EXPECT_EQ(code, 0);
}

TEST(ListenerOwner, AListenerOfAnotherUserGetsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the client as another user";
  Result<SocketFd> listener = listen_on_loopback(0, kListenBacklog);
  ASSERT_TRUE(listener.ok()) << listener.error();
  const uint16_t port = local_endpoint(listener->get())->port;
  const int code = run_as_ordinary_user([port] {
    HandshakeOptions client;
    client.port = port;
    client.io_timeout = 200ms;
    return try_hand_over({"https://secret.example/"}, client) ? 1 : 0;
  });
  EXPECT_EQ(code, 0);
  // The client connected but sent nothing.
  SocketFd accepted(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(accepted.valid());
  char byte = 0;
  EXPECT_EQ(::recv(accepted.get(), &byte, 1, MSG_DONTWAIT), 0) << "only the close arrives";
}

}  // namespace
}  // namespace kv
