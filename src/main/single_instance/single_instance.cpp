// Start-up's entry to the single-instance handshake: the port of the data folder, the bind loop
// with its hand-over, and the detached listener thread once the application exists.
#include "main/single_instance/single_instance.h"

#include <thread>
#include <utility>

#include "main/app/command_line.h"
#include "main/single_instance/single_instance_client.h"
#include "main/single_instance/single_instance_listener.h"
#include "main/single_instance/single_instance_port.h"

namespace kv {

HandshakeResult run_single_instance_handshake(const std::string& local_data_folder,
                                              const std::vector<std::string>& startup_urls, bool after_restart) {
  HandshakeOptions options;
  options.key = single_instance_profile_key(local_data_folder);
  // The ports follow from the key alone, so two starts with the same key walk the same sequence
  // and can meet.
  options.ports = single_instance_port_sequence(single_instance_port_for_text(options.key));
  options.after_restart = after_restart;
  SingleInstanceStart start = single_instance_handshake(startup_urls, options);
  HandshakeResult result;
  result.key = options.key;
  result.unanswered = start.unanswered;
  switch (start.role) {
    case SingleInstanceRole::kListening:
      result.outcome = HandshakeOutcome::Listening;
      // From here the socket is a bare number that nothing closes by itself: it must go to either
      // start_single_instance_listener or close_single_instance_listener.
      result.listener = start.listener.release();
      break;
    case SingleInstanceRole::kHandedOver:
      result.outcome = HandshakeOutcome::Forwarded;
      break;
    // Keeps the defaults, NoListener and -1.
    case SingleInstanceRole::kStandalone:
      break;
  }
  return result;
}

void close_single_instance_listener(HandshakeResult& listening) {
  // The temporary SocketFd takes the number over and closes it. Resetting the whole result then
  // leaves -1, so a second call closes nothing.
  if (listening.listener >= 0) SocketFd(listening.listener).reset();
  listening = HandshakeResult{};
}

void start_single_instance_listener(EventProxy proxy, HandshakeResult listening) {
  if (listening.outcome != HandshakeOutcome::Listening || listening.listener < 0) return;
  ListenerOptions options;
  options.to_url = command_line_arg_to_url;
  options.key = listening.key;
  // The thread now owns the socket. The caller's own copy of the result still holds the number and
  // must not be closed afterwards.
  std::thread(single_instance_listener_thread, std::move(proxy), SocketFd(listening.listener), std::move(options))
      .detach();
}

}  // namespace kv
