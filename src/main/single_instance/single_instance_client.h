// The start-up side of the single-instance handshake: hand the start-up addresses to the browser
// already listening for this profile, or become that listener. Runs on the main thread before the
// application is created.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "main/single_instance/single_instance_socket.h"

namespace kv {

inline constexpr int kListenBacklog = 128;
inline constexpr int kBindTries = 3;
inline constexpr int kBindTriesAfterRestart = 50;

struct HandshakeOptions {
  // The profile's port sequence (single_instance_port_sequence): its listener holds the first
  // port that was free, and the browser of another profile may hold any of them.
  std::vector<uint16_t> ports;
  // The profile key the request names; a listener answers "ok" only for its own.
  std::string key;
  // After the browser's own relaunch only binding is tried, 50 times: the old process may
  // still be freeing its port, and a relaunched process never forwards anything.
  bool after_restart = false;
  std::chrono::milliseconds pause{200};
  std::chrono::milliseconds connect_timeout{800};
  std::chrono::milliseconds io_timeout{2000};
};

enum class SingleInstanceRole {
  kListening,   // this process serves the profile; `listener` is the bound socket
  kHandedOver,  // the running browser took the addresses; this process ends with code 0
  kStandalone,  // neither: run on without a listener
};

struct SingleInstanceStart {
  SingleInstanceRole role = SingleInstanceRole::kStandalone;
  SocketFd listener;
  // A port of the sequence held by something that did not answer in the last try (a browser
  // still starting or hung, or another program): the profile's own browser may be that one.
  bool unanswered = false;
};

// Each try walks the whole sequence: the first port that can be bound is kept, every held port is
// asked. The profile's own listener takes the addresses wherever it is, so a listener that is not
// on the first free port (one before it was freed later) is still met. A try where no port took
// them listens on the kept port, unless a held port did not answer: then it is tried again.
SingleInstanceStart single_instance_handshake(const std::vector<std::string>& urls, const HandshakeOptions& options);

enum class HandOver {
  kHandedOver,    // the listener of this profile took the addresses
  kOtherProfile,  // a listener of another profile (or of another user): nothing was opened
  kNoListener,    // nothing listens on the port
  kNoAnswer,      // a connection without a usable reply
};

// One hand-over attempt on `port`. `earlier_builds_meet_here`: the port is the profile's first
// one, where an earlier build (which does not know the key) would listen; one that closes the
// keyed request silently is asked again in the keyless form, and takes the addresses as before.
HandOver try_hand_over(const std::vector<std::string>& urls, uint16_t port, const HandshakeOptions& options,
                       bool earlier_builds_meet_here);

}  // namespace kv
