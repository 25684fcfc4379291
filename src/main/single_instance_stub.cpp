// Stand-in for the single-instance handshake until it lands: no socket is bound and no running
// instance is contacted, so every start runs on without a listener.
#include "main/single_instance.h"

namespace kv {

HandshakeResult run_single_instance_handshake(const std::string&, const std::vector<std::string>&, bool) {
  return HandshakeResult{};
}

void start_single_instance_listener(EventProxy, HandshakeResult) {}

}  // namespace kv
