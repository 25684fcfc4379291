// The in-memory WebAuthn table for tests: a security-key-like authenticator that makes real
// key pairs and signatures with OpenSSL (ES256, EdDSA, RS256 and, for the algorithm reporting,
// ES384), keeps its credentials in memory, records what the passkey code asked, and can be told
// to fail, to hold an operation until it is cancelled, or to return older result versions.
// Thread-safe: the operations run on passkey worker threads, the controls on the test's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/webauthn_api.h"

namespace kv::platform::fake {

// Failure statuses and the names the table gives them.
inline constexpr WebAuthnStatus kFakeNotAllowed = -0x7ff00001;     // "NotAllowedError"
inline constexpr WebAuthnStatus kFakeInvalidState = -0x7ff00002;   // "InvalidStateError"
inline constexpr WebAuthnStatus kFakeNotSupported = -0x7ff00003;   // "NotSupportedError"
inline constexpr WebAuthnStatus kFakeConstraint = -0x7ff00004;     // "ConstraintError"
inline constexpr WebAuthnStatus kFakeUnknown = -0x7ff00005;        // "UnknownError"
inline constexpr WebAuthnStatus kFakeCancelled = -0x7ff00006;      // "AbortError"
inline constexpr WebAuthnStatus kFakeBadName = -0x7ff00007;        // a lone surrogate

struct FakeCredential {
  std::vector<uint8_t> id;
  std::string rp_id;
  std::vector<uint8_t> user_id;
  int32_t alg = 0;
  std::shared_ptr<void> key;  // EVP_PKEY
  uint32_t sign_count = 0;
  bool resident = false;
};

// What one operation was asked, as the table received it.
struct FakeMakeCall {
  WebAuthnRpEntity rp;
  WebAuthnUserEntity user;
  std::vector<WebAuthnCoseParameter> parameters;
  WebAuthnClientData client_data;
  WebAuthnMakeCredentialOptions options;
};
struct FakeGetCall {
  WideText rp_id;
  WebAuthnClientData client_data;
  WebAuthnGetAssertionOptions options;
};

class FakeAuthenticator {
 public:
  FakeAuthenticator() = default;
  FakeAuthenticator(const FakeAuthenticator&) = delete;
  FakeAuthenticator& operator=(const FakeAuthenticator&) = delete;

  // The table over this authenticator; `api_version` is the table's version.
  WebAuthnApi table(uint32_t api_version);

  // Controls. The next operations fail with `status` while it is set.
  void fail_with(std::optional<WebAuthnStatus> status);
  // While set, operations wait until cancelled (then fail with kFakeCancelled) or released.
  void hold_operations(bool hold);
  void set_versions(uint32_t attestation, uint32_t assertion);
  void set_used_transport(uint32_t bits);
  // Creates keys without attested credential data in the authenticator data.
  void omit_attested_data(bool omit);
  void set_uvpaa(WebAuthnStatus status, bool available);
  void fail_cancellation_ids(bool fail);
  // Blocks until an operation is waiting in hold_operations; returns its cancellation id.
  std::optional<WebAuthnGuid> wait_for_held_operation();

  // Records.
  std::vector<FakeMakeCall> make_calls() const;
  std::vector<FakeGetCall> get_calls() const;
  std::vector<FakeCredential> credentials() const;
  std::vector<WebAuthnGuid> cancelled() const;
  int is_uvpaa_calls() const;

  // The OpenSSL public key of a credential, as DER SubjectPublicKeyInfo.
  static std::vector<uint8_t> public_key_der(const FakeCredential& credential);

 private:
  WebAuthnStatus make_credential(const WebAuthnRpEntity& rp, const WebAuthnUserEntity& user,
                                 const std::vector<WebAuthnCoseParameter>& parameters,
                                 const WebAuthnClientData& client_data,
                                 const WebAuthnMakeCredentialOptions& options,
                                 WebAuthnCredentialAttestation** out);
  WebAuthnStatus get_assertion(const WideText& rp_id, const WebAuthnClientData& client_data,
                               const WebAuthnGetAssertionOptions& options, WebAuthnAssertion** out);
  WebAuthnStatus cancel(const WebAuthnGuid& id);
  WebAuthnStatus new_cancellation_id(WebAuthnGuid* id);
  // Waits while operations are held; a failure status when cancelled or told to fail.
  std::optional<WebAuthnStatus> wait_turn(std::unique_lock<std::mutex>& lock,
                                          const std::optional<WebAuthnGuid>& id);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<WebAuthnStatus> failure_;
  bool hold_ = false;
  std::optional<std::optional<WebAuthnGuid>> held_;  // the id of the waiting operation
  uint32_t attestation_version_ = 4;
  uint32_t assertion_version_ = 5;
  uint32_t used_transport_ = kTransportUsb;
  bool omit_attested_data_ = false;
  WebAuthnStatus uvpaa_status_ = 0;
  bool uvpaa_ = false;
  int uvpaa_calls_ = 0;
  bool fail_ids_ = false;
  uint32_t next_id_ = 1;
  std::vector<WebAuthnGuid> cancelled_;
  std::vector<FakeMakeCall> make_calls_;
  std::vector<FakeGetCall> get_calls_;
  std::vector<FakeCredential> credentials_;
};

}  // namespace kv::platform::fake
