#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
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

constexpr const char* kProfileKey = "/home/u/profile";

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

// The keyed form names the profile on one line of printable ASCII, so no folder name can end it
// early or make it invalid UTF-8; the listener reads the key back exactly.
TEST(HandoverProtocol, KeyedRequestNamesTheProfile) {
  EXPECT_EQ(keyed_handover_request("/home/u/My Profile", {"https://a.example/", "file:///tmp/x"}),
            "korvel-browser/2\n/home/u/My%20Profile\nhttps://a.example/\nfile:///tmp/x\n");
  EXPECT_EQ(keyed_handover_request("/p", {}), "korvel-browser/2\n/p\n\n");
  struct Case {
    std::string key;
    std::string line;
  };
  const Case keys[] = {{"/home/u/p", "/home/u/p"}, {"/a b", "/a%20b"},     {"/100%", "/100%25"},
                       {"/x\ny", "/x%0Ay"},       {"/x\r", "/x%0D"},       {"/\xC3\xA4", "/%C3%A4"},
                       {"/\xFF", "/%FF"},          {"/~!", "/~!"},         {"/\x7F", "/%7F"}};
  for (const Case& c : keys) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(encode_profile_key(c.key), c.line);
    EXPECT_EQ(decode_profile_key(c.line), c.key);
  }
  for (const char* line : {"", "/a b", "/%", "/%4", "/%4g", "/%4a", "/%41", "/\xC3\xA4", "/\t"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(decode_profile_key(line), std::nullopt);
  }
  const auto identity = [](std::string_view line) -> std::optional<std::string> {
    return line.empty() ? std::nullopt : std::optional<std::string>(line);
  };
  const auto keyed = parse_handover_request("korvel-browser/2\r\n/a%20b\r\n\nhttps://x.example/\n", identity);
  ASSERT_TRUE(keyed.has_value());
  EXPECT_EQ(keyed->key, "/a b");
  EXPECT_EQ(keyed->urls, Urls{"https://x.example/"});
  const auto keyless = parse_handover_request("korvel-browser/1\n/a%20b\n", identity);
  ASSERT_TRUE(keyless.has_value());
  EXPECT_EQ(keyless->key, std::nullopt);
  EXPECT_EQ(keyless->urls, Urls{"/a%20b"}) << "the keyless form has no key line";
  for (const char* request : {"korvel-browser/2\n", "korvel-browser/2\n\nhttps://x.example/\n", "korvel-browser/2\n/a b\n"}) {
    SCOPED_TRACE(request);
    EXPECT_FALSE(parse_handover_request(request, identity).has_value());
  }
  EXPECT_TRUE(is_other_profile_reply("other\n"));
  EXPECT_FALSE(is_other_profile_reply("ok\n"));
  EXPECT_FALSE(is_handover_accepted("other\n"));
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

// The hand-over walks every port of its sequence; a refused one is told apart from one that
// timed out without reading the kernel's socket table.
TEST(HandoverSockets, APortWithNoListenerRefusesAtOnce) {
  uint16_t port = 0;
  {
    Result<SocketFd> listener = listen_on_loopback(0, 4);
    ASSERT_TRUE(listener.ok());
    port = local_endpoint(listener->get())->port;
  }
  Result<SocketFd> client = connect_to_loopback(port, 800ms);
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error(), kConnectionRefused);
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
    options.key = kProfileKey;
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
    options.ports = {port_};
    options.key = kProfileKey;
    return options;
  }

  // One keyed hand-over to this listener; true when it took the addresses.
  bool hand_over(const Urls& urls) const {
    return try_hand_over(urls, port_, client_options(), true) == HandOver::kHandedOver;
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
  EXPECT_TRUE(hand_over({"https://b.example/two", "https://a.example/one"}));
  EXPECT_EQ(handed_over(), (std::vector<Urls>{{"https://b.example/two", "https://a.example/one"}}));
}

TEST_F(ListenerTest, EmptyListOnlyRaisesTheWindow) {
  start();
  EXPECT_TRUE(hand_over({}));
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
      "korvel-browser/3\nhttps://a.example/\n",  // another version
      " korvel-browser/1\nhttps://a.example/\n",  // a leading blank
      "KORVEL-BROWSER/1\nhttps://a.example/\n",  // another case
      "korvel-browser/1 \n",                      // a trailing blank
      "korvel-browser/1\r\r\n",                   // only one "\r" is dropped
      "",                                         // nothing at all
      "korvel-browser/1\n\xC3\n",                 // invalid UTF-8
      "korvel-browser/2\n\nhttps://a.example/\n",  // an empty key
      "korvel-browser/2\n/home/u/a b\n",           // a key not encoded
  };
  for (const std::string& request : requests) {
    SCOPED_TRACE(request);
    EXPECT_EQ(send_raw(request), "");
  }
  EXPECT_TRUE(handed_over().empty());
  EXPECT_TRUE(hand_over({"https://still.example/"}));  // still serving
  EXPECT_EQ(handed_over(), (std::vector<Urls>{{"https://still.example/"}}));
}

// Regression: the request named no profile, so the browser of any folder whose port met this
// one's opened its addresses.
TEST_F(ListenerTest, ARequestForAnotherProfileIsAnsweredOtherAndOpensNothing) {
  start();
  EXPECT_EQ(send_raw(keyed_handover_request("/home/u/PROFILE", {"https://a.example/"})), "other\n");
  EXPECT_EQ(send_raw(keyed_handover_request(kProfileKey, {"https://b.example/"})), "ok\n");
  // An earlier build's start names no profile and is served as it always was.
  EXPECT_EQ(send_raw(handover_request({"https://c.example/"})), "ok\n");
  EXPECT_EQ(handed_over(), (std::vector<Urls>{{"https://b.example/"}, {"https://c.example/"}}));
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
  std::thread client([&] { handed = hand_over({"https://queued.example/"}); });
  std::this_thread::sleep_for(200ms);  // the request waits while the application starts
  start();
  client.join();
  EXPECT_TRUE(handed);
  EXPECT_EQ(handed_over(), (std::vector<Urls>{{"https://queued.example/"}}));
}

TEST_F(ListenerTest, NoOkAfterTheLoopHasEndedAndTheListenerStops) {
  start();
  queue_->close();
  EXPECT_FALSE(hand_over({"https://lost.example/"}));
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
  static HandshakeOptions fast(uint16_t port) { return fast(std::vector<uint16_t>{port}, kProfileKey); }
  static HandshakeOptions fast(std::vector<uint16_t> ports, std::string key) {
    HandshakeOptions options;
    options.ports = std::move(ports);
    options.key = std::move(key);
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
  options.key = kProfileKey;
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
  const SingleInstanceStart start = single_instance_handshake({"https://a.example/"}, fast(port));
  EXPECT_EQ(start.role, SingleInstanceRole::kStandalone);
  EXPECT_TRUE(start.unanswered) << "the profile's own browser may be the one that does not answer";
  // All three tries connected and waited for a reply.
  int pending = 0;
  ::fcntl(squatter->get(), F_SETFL, O_NONBLOCK);
  while (SocketFd(::accept4(squatter->get(), nullptr, nullptr, SOCK_CLOEXEC)).valid()) ++pending;
  EXPECT_EQ(pending, kBindTries);
}

// The handshake of one start for `key`; when it listens, its listener serves until the end.
class Start {
 public:
  Start(std::vector<uint16_t> ports, std::string key, const Urls& urls = {}) : key_(std::move(key)) {
    start_ = single_instance_handshake(urls, options(std::move(ports)));
    if (start_.role != SingleInstanceRole::kListening) return;
    port_ = local_endpoint(start_.listener.get())->port;
    ListenerOptions listener;
    listener.to_url = command_line_arg_to_url;
    listener.key = key_;
    thread_ = std::thread(single_instance_listener_thread, EventProxy(queue_), std::move(start_.listener), listener);
  }
  ~Start() { stop(); }

  SingleInstanceRole role() const { return start_.role; }
  uint16_t port() const { return port_; }

  // Ends the loop; one more request of its own profile lets the listener notice and close.
  void stop() {
    if (!thread_.joinable()) return;
    queue_->close();
    (void)try_hand_over({}, port_, options({port_}), false);
    thread_.join();
  }

  std::vector<Urls> opened() {
    std::vector<Urls> lists;
    while (std::optional<UserEvent> event = queue_->pop()) {
      if (auto* open = std::get_if<OpenFromSecondInstance>(&*event)) lists.push_back(open->urls);
    }
    return lists;
  }

 private:
  HandshakeOptions options(std::vector<uint16_t> ports) const {
    HandshakeOptions options;
    options.ports = std::move(ports);
    options.key = key_;
    options.pause = 1ms;
    options.io_timeout = 500ms;
    return options;
  }

  std::string key_;
  SingleInstanceStart start_;
  uint16_t port_ = 0;
  std::shared_ptr<EventQueue> queue_ = std::make_shared<EventQueue>(nullptr);
  std::thread thread_;
};

// Regression: folders whose ports meet ("prof" and "PROF" always do) shared one listener, so a
// start on one profile ended at once and its addresses opened in the other profile's browser.
TEST_F(HandshakeTest, ProfilesWhosePortsMeetEachMeetTheirOwnBrowser) {
  const std::vector<uint16_t> ports = {free_port(), free_port()};
  ASSERT_NE(ports[0], ports[1]);
  Start lower(ports, "/home/u/prof");
  ASSERT_EQ(lower.role(), SingleInstanceRole::kListening);
  EXPECT_EQ(lower.port(), ports[0]);
  Start upper(ports, "/home/u/PROF");
  ASSERT_EQ(upper.role(), SingleInstanceRole::kListening) << "the other profile's browser took its start";
  EXPECT_EQ(upper.port(), ports[1]) << "the next port of the sequence";

  EXPECT_EQ(Start(ports, "/home/u/PROF", {"https://upper.example/"}).role(), SingleInstanceRole::kHandedOver);
  EXPECT_EQ(Start(ports, "/home/u/prof", {"https://lower.example/"}).role(), SingleInstanceRole::kHandedOver);
  EXPECT_EQ(lower.opened(), std::vector<Urls>{{"https://lower.example/"}});
  EXPECT_EQ(upper.opened(), std::vector<Urls>{{"https://upper.example/"}});
  // Every port held by another profile: this one runs on its own, and nobody failed to answer.
  Start third(ports, "/home/u/Prof");
  EXPECT_EQ(third.role(), SingleInstanceRole::kStandalone);

  // The first port freed: the browser behind the gap is still met, and the gap stays free.
  lower.stop();
  EXPECT_EQ(Start(ports, "/home/u/PROF", {"https://again.example/"}).role(), SingleInstanceRole::kHandedOver);
  EXPECT_EQ(upper.opened(), std::vector<Urls>{{"https://again.example/"}});
  Start fourth(ports, "/home/u/Prof");
  EXPECT_EQ(fourth.role(), SingleInstanceRole::kListening);
  EXPECT_EQ(fourth.port(), ports[0]);
}

// A listener of an earlier build: it serves the keyless request only and closes any other
// without a reply.
class EarlierBuildListener {
 public:
  EarlierBuildListener() {
    Result<SocketFd> socket = listen_on_loopback(0, 16);
    if (!socket) return;
    port_ = local_endpoint(socket->get())->port;
    thread_ = std::thread([this, listener = std::move(*socket)] {
      while (!stop_) {
        pollfd ready{listener.get(), POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        SocketFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        const std::optional<std::string> bytes = read_handover_bytes(connection.get(), 2000ms, 65536);
        if (!bytes || !bytes->starts_with("korvel-browser/1\n")) continue;
        requests_.push_back(*bytes);
        ::send(connection.get(), "ok\n", 3, MSG_NOSIGNAL);
      }
    });
  }
  ~EarlierBuildListener() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return port_; }
  // The keyless requests it served; read once it has stopped.
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::string> requests_;
  std::thread thread_;
};

TEST_F(HandshakeTest, AnEarlierBuildOnTheProfilesFirstPortTakesTheAddressesAsBefore) {
  EarlierBuildListener earlier;
  ASSERT_NE(earlier.port(), 0);
  const uint16_t next = free_port();
  EXPECT_EQ(single_instance_handshake({"https://a.example/"}, fast({earlier.port(), next}, kProfileKey)).role,
            SingleInstanceRole::kHandedOver);
  // Past the profile's first port it serves another folder: the start listens on a port of its
  // own and sends that listener nothing it would open.
  SingleInstanceStart own = single_instance_handshake({"https://b.example/"}, fast({next, earlier.port()}, kProfileKey));
  EXPECT_EQ(own.role, SingleInstanceRole::kListening);
  EXPECT_EQ(local_endpoint(own.listener.get())->port, next);
  earlier.stop();
  EXPECT_EQ(earlier.requests(), std::vector<std::string>{"korvel-browser/1\nhttps://a.example/\n"});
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
    options.key = kProfileKey;
    std::thread thread(single_instance_listener_thread, EventProxy(queue), std::move(*listener), options);
    HandshakeOptions client;
    client.ports = {port};
    client.key = kProfileKey;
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
    client.ports = {port};
    client.key = kProfileKey;
    client.io_timeout = 200ms;
    return try_hand_over({"https://secret.example/"}, port, client, true) == HandOver::kHandedOver ? 1 : 0;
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
