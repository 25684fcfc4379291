// The serving side of the single-instance handshake: a detached thread that accepts one
// connection at a time on the listening socket, reads a hand-over request, and posts its
// addresses to the event loop. It touches no application state.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/loop/event_proxy.h"
#include "main/single_instance/single_instance_protocol.h"
#include "main/single_instance/single_instance_socket.h"

namespace kv {

struct ListenerOptions {
  // One deadline for the whole connection, so a client that trickles bytes cannot hold the
  // one-at-a-time listener longer than this.
  std::chrono::milliseconds deadline{2000};
  std::size_t request_max = kHandoverRequestMaxBytes;
  // Turns each forwarded line into an address (command_line_arg_to_url in the browser).
  std::function<std::optional<std::string>(std::string_view)> to_url;
  // This browser's profile key: a keyed request for another key is answered "other" and opens
  // nothing. Keyless requests (of earlier builds) are served as they always were.
  std::string key;
};

enum class ConnectionResult {
  kServed,    // posted and replied "ok"
  kOther,     // a request for another profile: replied "other", no event
  kRefused,   // closed without event or reply (stranger, malformed, too slow)
  kLoopGone,  // the post failed: the event loop has ended
};

// Reads the request under the deadline: until the client ends its sending direction or
// `max_bytes` arrived; none after a read error or when the deadline passes first.
std::optional<std::string> read_handover_bytes(int fd, std::chrono::milliseconds deadline, std::size_t max_bytes);

// Serves one accepted connection and closes it.
ConnectionResult serve_handover_connection(SocketFd connection, const EventProxy& proxy, const ListenerOptions& options);

// Thread body: serves connections until a post finds the event loop gone, then closes the
// listening socket and returns.
void single_instance_listener_thread(EventProxy proxy, SocketFd listener, ListenerOptions options);

}  // namespace kv
