// A security key for the security-key table's tests: a CTAP2 authenticator behind real CTAPHID
// framing (64-byte reports, keep-alives while it waits for a touch, cancel), plugged into
// libfido2 through fido_dev_set_io_functions. Its credentials are P-256 keys made with OpenSSL;
// it speaks PIN protocol 1, keeps resident credentials, signs assertions, and is touched or not
// as the test says. Thread-safe: the table cancels from another thread while a call blocks.
#pragma once

#include <fido.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kv::testing {

class FakeSecurityKey {
 public:
  using Bytes = std::vector<uint8_t>;

  struct Settings {
    std::optional<std::string> pin;       // none: the key has no PIN
    std::optional<std::size_t> max_list;  // none: the key reports no list size
    bool touched = true;                  // a request that needs a touch gets one at once
  };

  struct Credential {
    Bytes id;
    std::string rp_id;
    Bytes user_id;
    std::string user_name;
    std::string display_name;
    bool resident = false;
    std::shared_ptr<void> key;  // EVP_PKEY
  };

  explicit FakeSecurityKey(Settings settings);
  ~FakeSecurityKey();

  // A device opened on this key through libfido2, as the table's key finder hands it over;
  // null when libfido2 refused it.
  fido_dev_t* open();

  // A credential for `rp_id` the key holds from before; its id.
  Bytes add_credential(const std::string& rp_id, Bytes user_id, std::string name, bool resident);
  // Whether a signature over authenticator data and client-data hash verifies with the
  // credential's key.
  bool verifies(const Bytes& credential_id, const Bytes& auth_data, const Bytes& client_data_hash,
                const Bytes& signature) const;

  void set_touched(bool touched);
  // Requests that waited for a touch, and answers given without one (silent probes).
  int touch_waits() const;
  int silent_answers() const;
  // CTAP commands received, in order ("makeCredential", "getAssertion", "clientPin 5", ...).
  std::vector<std::string> commands() const;
  int pin_retries() const;

  // The CTAPHID side (libfido2's io functions call these).
  int write_report(const unsigned char* report, std::size_t length);
  int read_report(unsigned char* report, std::size_t length, int ms);

 private:
  struct Pending {
    uint32_t cid = 0;
    std::vector<uint8_t> answer;  // the CBOR answer once touched
    std::chrono::steady_clock::time_point next_keepalive;
    bool cancelled = false;
  };

  void process(const uint8_t* cid, uint8_t command, const Bytes& payload);
  void queue(const uint8_t* cid, uint8_t command, const Bytes& payload);
  Bytes cbor_command(uint8_t command, const Bytes& request, bool& needs_touch);
  Bytes make_credential(const Bytes& request, bool& needs_touch);
  Bytes get_assertion(const Bytes& request, bool& needs_touch);
  Bytes next_assertion();
  Bytes client_pin(const Bytes& request);
  Bytes get_info() const;
  Bytes assertion_answer(const Credential& credential, const Bytes& client_data_hash, uint8_t flags,
                         std::size_t count);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Settings settings_;
  int pin_retries_ = 8;
  std::vector<Credential> credentials_;
  std::shared_ptr<void> agreement_key_;  // EVP_PKEY of the PIN protocol's key agreement
  Bytes pin_token_;
  uint32_t sign_count_ = 0;

  // CTAPHID state: the request being assembled, the frames to read, a request waiting for a touch.
  uint8_t channel_[4] = {0, 0, 0, 1};
  uint8_t in_cid_[4] = {};
  uint8_t in_command_ = 0;
  std::size_t in_expected_ = 0;
  uint8_t in_sequence_ = 0;
  Bytes in_payload_;
  std::deque<Bytes> out_;
  std::optional<Pending> pending_;
  std::vector<Bytes> next_answers_;  // getNextAssertion
  int touch_waits_ = 0;
  int silent_answers_ = 0;
  std::vector<std::string> commands_;
};

}  // namespace kv::testing
