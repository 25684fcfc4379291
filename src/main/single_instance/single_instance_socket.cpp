/*
 * Opens the two kinds of loopback connection end and finds which user owns a socket by looking it
 * up in the kernel's TCP table. A SocketFd holds each new descriptor from the moment it exists, so
 * an early return with an error closes it. For the lookups, read_whole_file fetches the table,
 * for_each_tcp_row turns its lines into TcpRow values, and the find functions pick rows by
 * endpoint or port. Those find functions take the table as text and so work on any table given to
 * them; peer_socket_owner and loopback_listener_owner supply the live one.
 */
#include "main/single_instance/single_instance_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace kv {

namespace {

// Address and port are both put in network order here, so callers pass the port as an ordinary
// number.
sockaddr_in loopback_address(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Reads errno, so call it straight after the failed call, before another one can change it. In a
// return statement the message is built before the local SocketFd closes its descriptor.
Error errno_error(const char* what) { return make_error(std::string(what) + ": " + std::strerror(errno)); }

// "0100007F:A0B1" -> the endpoint. The kernel prints the address as the hexadecimal value of the
// 32-bit word in memory, so it compares directly with sockaddr_in's s_addr.
std::optional<TcpEndpoint> parse_endpoint(std::string_view field) {
  // Eight address digits, the colon and four port digits make 13 characters; the longer IPv6 form
  // does not fit and is refused.
  const size_t colon = field.find(':');
  if (colon != 8 || field.size() != 13) return std::nullopt;
  TcpEndpoint endpoint;
  const char* begin = field.data();
  // from_chars stops at the first character that is no digit, so comparing the end pointer demands
  // that all eight digits were read.
  if (std::from_chars(begin, begin + 8, endpoint.address, 16).ptr != begin + 8) return std::nullopt;
  // The port is printed as a plain number, so it needs no byte swap: "A0B1" gives 41137, in host
  // order.
  if (std::from_chars(begin + 9, begin + 13, endpoint.port, 16).ptr != begin + 13) return std::nullopt;
  return endpoint;
}

// A run of spaces counts as one separator, and leading or trailing spaces make no field. The
// results are views into `line`, so its text must outlive them.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const size_t end = line.find(' ', pos);
    if (pos < line.size()) fields.push_back(line.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (end == std::string_view::npos) break;
    pos = end;
  }
  return fields;
}

// Reads until end of file instead of asking for the size, because files under /proc report a size
// of 0. A read that fails midway gives none, so a partial table is never searched.
std::optional<std::string> read_whole_file(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  SocketFd file(fd);
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// One line of the kernel's TCP table. Columns: sl local_address rem_address st
// tx_queue:rx_queue tr:tm->when retrnsmt uid ...
struct TcpRow {
  TcpEndpoint local;
  TcpEndpoint remote;
  // Hexadecimal in the table, while the uid is decimal.
  uint8_t state = 0;
  uid_t uid = 0;
};

// Calls `visit` with every well-formed row after the header line until it returns false.
template <class Visit>
void for_each_tcp_row(std::string_view table, Visit visit) {
  // Positions after splitting at spaces: the queue pair and the timer pair each count as one
  // field, which puts uid at 7.
  constexpr size_t kLocal = 1, kRemote = 2, kState = 3, kUid = 7;
  size_t start = table.find('\n');  // the first line is the column header
  // `start` is the position of the "\n" before the row, hence the + 1 below.
  while (start != std::string_view::npos && start < table.size()) {
    const size_t end = table.find('\n', start + 1);
    const std::string_view line = table.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
    // Moves on before any `continue`, otherwise a skipped row would be read again without end.
    start = end;
    const std::vector<std::string_view> fields = split_fields(line);
    if (fields.size() <= kUid) continue;
    const std::optional<TcpEndpoint> local = parse_endpoint(fields[kLocal]);
    const std::optional<TcpEndpoint> remote = parse_endpoint(fields[kRemote]);
    TcpRow row;
    const std::string_view state = fields[kState];
    const std::string_view uid = fields[kUid];
    if (!local || !remote ||
        std::from_chars(state.data(), state.data() + state.size(), row.state, 16).ptr != state.data() + state.size() ||
        std::from_chars(uid.data(), uid.data() + uid.size(), row.uid).ptr != uid.data() + uid.size()) {
      continue;
    }
    row.local = *local;
    row.remote = *remote;
    if (!visit(row)) return;
  }
}

Result<TcpEndpoint> endpoint_of(int fd, bool remote) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  const int rc = remote ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length);
  if (rc != 0) return errno_error(remote ? "getpeername" : "getsockname");
  // The address was read into an IPv4 structure, so its fields mean nothing for another family.
  if (address.sin_family != AF_INET) return make_error("not an IPv4 socket");
  return TcpEndpoint{address.sin_addr.s_addr, ntohs(address.sin_port)};
}

}  // namespace

// Without the self-check, moving an object onto itself would close the descriptor it is meant to
// keep.
SocketFd& SocketFd::operator=(SocketFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

// The caller takes over closing the descriptor; the -1 left behind keeps the destructor from
// closing it too.
int SocketFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void SocketFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The socket stays in blocking mode, so an accept on it waits unless the caller changes that.
// Failure to bind, for instance because the port is taken, comes back as an error.
Result<SocketFd> listen_on_loopback(uint16_t port, int backlog) {
  SocketFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return errno_error("socket");
  // Lets a new instance take the port while connections of an ended one linger in TIME_WAIT;
  // on Linux it never lets two sockets listen on one port.
  const int on = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = loopback_address(port);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return errno_error("bind");
  }
  if (::listen(socket.get(), backlog) != 0) return errno_error("listen");
  return socket;
}

// Connects in non-blocking mode, since a blocking connect could not be limited by `timeout`, then
// waits with poll for the outcome.
Result<SocketFd> connect_to_loopback(uint16_t port, std::chrono::milliseconds timeout) {
  SocketFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return errno_error("socket");
  const sockaddr_in address = loopback_address(port);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // A refusal can show up here at once or later through SO_ERROR; both paths return the same
    // text, so callers can compare it with kConnectionRefused.
    if (errno == ECONNREFUSED) return make_error(std::string(kConnectionRefused));
    if (errno != EINPROGRESS) return errno_error("connect");
    pollfd ready{socket.get(), POLLOUT, 0};
    int rc;
    do {
      rc = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) return make_error("connect: timed out");
    if (rc < 0) return errno_error("poll");
    // poll also wakes when the connection attempt has failed, so only SO_ERROR tells success from
    // failure.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == ECONNREFUSED) return make_error(std::string(kConnectionRefused));
    if (error != 0) {
      // errno_error reads errno, which SO_ERROR does not set.
      errno = error;
      return errno_error("connect");
    }
  }
  // Only the non-blocking flag is cleared, so later reads and writes by the caller wait as usual.
  const int flags = ::fcntl(socket.get(), F_GETFL);
  ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK);
  return socket;
}

Result<TcpEndpoint> local_endpoint(int fd) { return endpoint_of(fd, false); }
Result<TcpEndpoint> remote_endpoint(int fd) { return endpoint_of(fd, true); }

std::optional<uid_t> find_tcp_socket_owner(std::string_view table, TcpEndpoint local, TcpEndpoint remote) {
  std::optional<uid_t> owner;
  for_each_tcp_row(table, [&](const TcpRow& row) {
    // Returning true goes on to the next row; the first row with both ends equal settles the
    // answer and stops the walk.
    if (row.local != local || row.remote != remote) return true;
    owner = row.uid;
    return false;
  });
  return owner;
}

std::optional<uid_t> find_listener_owner(std::string_view table, uint16_t port) {
  constexpr uint8_t kListen = 0x0A;
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  std::optional<uid_t> owner;
  bool agree = true;
  for_each_tcp_row(table, [&](const TcpRow& row) {
    if (row.state != kListen || row.local.port != port) return true;
    // The address is compared in network order, as parse_endpoint leaves it; INADDR_ANY is 0 and
    // reads the same in either order.
    if (row.local.address != loopback && row.local.address != INADDR_ANY) return true;
    if (owner && *owner != row.uid) agree = false;
    owner = row.uid;
    return true;
  });
  return agree ? owner : std::nullopt;
}

// `fd` is only looked at and stays open. It must be a connected IPv4 socket, otherwise one of the
// endpoints is an error and the result is none.
std::optional<uid_t> peer_socket_owner(int fd) {
  const Result<TcpEndpoint> ours = local_endpoint(fd);
  const Result<TcpEndpoint> theirs = remote_endpoint(fd);
  if (!ours || !theirs) return std::nullopt;
  const std::optional<std::string> table = read_whole_file("/proc/net/tcp");
  if (!table) return std::nullopt;
  // The peer's socket lists our ends the other way round.
  return find_tcp_socket_owner(*table, *theirs, *ours);
}

// Reads the table afresh on each call, so the answer holds for the moment of that read; a listener
// that starts or ends later is not reflected.
std::optional<uid_t> loopback_listener_owner(uint16_t port) {
  const std::optional<std::string> table = read_whole_file("/proc/net/tcp");
  if (!table) return std::nullopt;
  return find_listener_owner(*table, port);
}

}  // namespace kv
