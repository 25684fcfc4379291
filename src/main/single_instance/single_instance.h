// Room single_instance: the loopback handshake that keeps one browser per data folder.
//
// One browser process per data folder: a second start hands its addresses to the running one
// over a loopback handshake. Start-up calls the handshake on the main thread; the listener
// then runs on its own thread and posts OpenFromSecondInstance.
#pragma once

#include <string>
#include <vector>

#include "main/loop/event_proxy.h"

namespace kv {

enum class HandshakeOutcome {
  Listening,   // this process is the running instance; `listener` holds the bound socket
  Forwarded,   // the addresses went to the running instance; this process ends with code 0
  NoListener,  // neither: run on without a listener
};

struct HandshakeResult {
  HandshakeOutcome outcome = HandshakeOutcome::NoListener;
  int listener = -1;  // the bound listening socket while Listening
  std::string key;    // the profile key the listener answers for
  // Something on the profile's ports did not answer: it may be this profile's own browser.
  bool unanswered = false;
};

HandshakeResult run_single_instance_handshake(const std::string& local_data_folder,
                                              const std::vector<std::string>& startup_urls,
                                              bool after_restart);

// Closes the bound socket of a start that will not run after all.
void close_single_instance_listener(HandshakeResult& listening);

// Starts the detached listener thread with its own proxy and the bound socket.
void start_single_instance_listener(EventProxy proxy, HandshakeResult listening);

}  // namespace kv
