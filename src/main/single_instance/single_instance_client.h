// The start-up side of the single-instance handshake: become the listening instance for the
// data folder's port, or hand the start-up addresses to the browser already listening there.
// Runs on the main thread before the application is created.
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
  uint16_t port = 0;
  // After the browser's own relaunch only binding is tried, 50 times: the old process may
  // still be freeing the port, and a relaunched process never forwards anything.
  bool after_restart = false;
  std::chrono::milliseconds pause{200};
  std::chrono::milliseconds connect_timeout{800};
  std::chrono::milliseconds io_timeout{2000};
};

enum class SingleInstanceRole {
  kListening,   // this process serves the folder; `listener` is the bound socket
  kHandedOver,  // the running browser took the addresses; this process ends with code 0
  kStandalone,  // neither: run on without a listener
};

struct SingleInstanceStart {
  SingleInstanceRole role = SingleInstanceRole::kStandalone;
  SocketFd listener;
};

SingleInstanceStart single_instance_handshake(const std::vector<std::string>& urls, const HandshakeOptions& options);

// One hand-over attempt: true when the browser on `options.port`, owned by this user, replied
// "ok".
bool try_hand_over(const std::vector<std::string>& urls, const HandshakeOptions& options);

}  // namespace kv
