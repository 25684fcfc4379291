// The system's WebAuthn calls as one table of nine entry points, in the shape of the desktop
// WebAuthn API the passkey code is written against: status codes where a negative value is a
// failure, UTF-16 texts ending in one 0 unit, results that the caller releases through the
// table's own free calls, and cancellation ids the caller obtains before an operation.
//
// A backend loads the table once per process (Platform::webauthn_api). The operations block
// and are called from worker threads; the other entry points from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

class Window;

// A 128-bit cancellation id with the system's field layout.
struct WebAuthnGuid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  bool operator==(const WebAuthnGuid&) const = default;
};

// Negative values are failures; the table's get_error_name names them.
using WebAuthnStatus = int32_t;

// Text as the API takes it: UTF-16 code units, the last one 0.
using WideText = std::u16string;

// Values of the options' enumerations.
inline constexpr uint32_t kAttachmentAny = 0;
inline constexpr uint32_t kAttachmentPlatform = 1;
inline constexpr uint32_t kAttachmentCrossPlatform = 2;
inline constexpr uint32_t kUserVerificationRequired = 1;
inline constexpr uint32_t kUserVerificationPreferred = 2;
inline constexpr uint32_t kUserVerificationDiscouraged = 3;
inline constexpr uint32_t kAttestationNone = 1;
inline constexpr uint32_t kAttestationIndirect = 2;
inline constexpr uint32_t kAttestationDirect = 3;

// Transport bits of credential descriptors and of the transport an operation used.
inline constexpr uint32_t kTransportUsb = 0x1;
inline constexpr uint32_t kTransportNfc = 0x2;
inline constexpr uint32_t kTransportBle = 0x4;
inline constexpr uint32_t kTransportInternal = 0x10;
inline constexpr uint32_t kTransportHybrid = 0x20;

struct WebAuthnClientData {
  uint32_t version = 1;
  std::string json;  // the exact bytes the authenticator signs over (hashed with SHA-256)
  WideText hash_alg_id;
};

struct WebAuthnRpEntity {
  uint32_t version = 1;
  WideText id;
  WideText name;
};

struct WebAuthnUserEntity {
  uint32_t version = 1;
  std::vector<uint8_t> id;
  WideText name;
  WideText display_name;
};

struct WebAuthnCoseParameter {
  uint32_t version = 1;
  WideText credential_type;  // "public-key"
  int32_t alg = 0;
};

struct WebAuthnCredentialEx {
  uint32_t version = 1;
  std::vector<uint8_t> id;
  WideText credential_type;  // "public-key"
  uint32_t transports = 0;
};

// What the prompts of an operation say: in the interface language, naming the site (the
// relying-party id) that asks. An empty text leaves the backend's own.
struct WebAuthnPromptTexts {
  std::string title;
  std::string insert;     // insert the security key
  std::string touch;      // touch it
  std::string pin;        // enter its PIN
  std::string pin_again;  // the PIN was wrong
  std::string account;    // choose the account
  std::string cancel;
  std::string ok;
};

struct WebAuthnMakeCredentialOptions {
  uint32_t version = 4;
  uint32_t timeout_ms = 0;
  uint32_t authenticator_attachment = kAttachmentAny;
  bool require_resident_key = false;
  uint32_t user_verification = kUserVerificationPreferred;
  uint32_t attestation = kAttestationNone;
  uint32_t flags = 0;
  std::optional<WebAuthnGuid> cancellation_id;
  // Absent stands for the API's null list.
  std::optional<std::vector<WebAuthnCredentialEx>> exclude_list;
  uint32_t enterprise_attestation = 0;
  uint32_t large_blob_support = 0;
  bool prefer_resident_key = false;
  WebAuthnPromptTexts prompts;
};

struct WebAuthnGetAssertionOptions {
  uint32_t version = 4;
  uint32_t timeout_ms = 0;
  uint32_t authenticator_attachment = kAttachmentAny;
  uint32_t user_verification = kUserVerificationPreferred;
  uint32_t flags = 0;
  std::optional<WebAuthnGuid> cancellation_id;
  std::optional<std::vector<WebAuthnCredentialEx>> allow_list;
  WebAuthnPromptTexts prompts;
};

// Returned by make_credential; released with free_credential_attestation.
struct WebAuthnCredentialAttestation {
  uint32_t version = 0;
  std::vector<uint8_t> authenticator_data;
  std::vector<uint8_t> attestation_object;
  std::vector<uint8_t> credential_id;
  uint32_t used_transport = 0;  // version 3 and later
  bool resident_key = false;    // version 4 and later
};

// Returned by get_assertion; released with free_assertion.
struct WebAuthnAssertion {
  uint32_t version = 0;
  std::vector<uint8_t> authenticator_data;
  std::vector<uint8_t> signature;
  std::vector<uint8_t> credential_id;
  std::vector<uint8_t> user_id;
  uint32_t used_transport = 0;  // version 5 and later
};

struct WebAuthnApi {
  std::function<WebAuthnStatus(Window* parent, const WebAuthnRpEntity& rp,
                               const WebAuthnUserEntity& user,
                               const std::vector<WebAuthnCoseParameter>& parameters,
                               const WebAuthnClientData& client_data,
                               const WebAuthnMakeCredentialOptions& options,
                               WebAuthnCredentialAttestation** attestation)>
      make_credential;
  std::function<WebAuthnStatus(Window* parent, const WideText& rp_id,
                               const WebAuthnClientData& client_data,
                               const WebAuthnGetAssertionOptions& options,
                               WebAuthnAssertion** assertion)>
      get_assertion;
  std::function<void(WebAuthnCredentialAttestation*)> free_credential_attestation;
  std::function<void(WebAuthnAssertion*)> free_assertion;
  std::function<WebAuthnStatus(bool* available)> is_uvpaa;
  std::function<WebAuthnStatus(WebAuthnGuid* id)> get_cancellation_id;
  std::function<WebAuthnStatus(const WebAuthnGuid& id)> cancel_current_operation;
  // The UTF-16 name of a status (no terminating 0 needed); may be invalid UTF-16.
  std::function<std::u16string(WebAuthnStatus status)> get_error_name;
  uint32_t api_version = 0;
};

}  // namespace kv::platform
