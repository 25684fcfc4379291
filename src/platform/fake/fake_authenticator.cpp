/*
 * Plays a WebAuthn authenticator in memory, with real OpenSSL keys behind it. Both operations
 * first record what they were asked, then pass one shared gate that can hold, cancel or fail them,
 * and only then do their work. Registration appends a credential to the store; an assertion finds
 * it there, raises its counter and signs with its key. One mutex guards settings, records and
 * store, and one condition variable announces holds, releases and cancellations between the worker
 * threads and the controlling thread.
 */
#include "platform/fake/fake_authenticator.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>

#include "base/cbor/cbor_writer.h"
#include "base/text/utf16.h"

namespace kv::platform::fake {
namespace {

using Bytes = std::vector<uint8_t>;

std::string narrow(const WideText& text) { return text::utf16_to_utf8_lossy(text); }

Bytes sha256(std::string_view data) {
  Bytes out(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out.data());
  return out;
}

// Makes a fresh key for a COSE algorithm number: -7 is ES256, -35 ES384, -8 EdDSA and -257 RS256.
// Any other number, or a failed generation, gives null, which make_credential takes as a cue to
// try the next parameter.
std::shared_ptr<void> generate_key(int32_t alg) {
  EVP_PKEY* key = nullptr;
  if (alg == -7) key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (alg == -35) key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384");
  if (alg == -8) key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  // EVP_PKEY_Q_keygen is variadic and reads the RSA size as a size_t, so the cast is needed to
  // pass an argument of the right width.
  if (alg == -257) key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
  if (!key) return nullptr;
  // The deleter restores the type that shared_ptr<void> hides. Copies of a credential share this
  // one key, which is freed with the last of them.
  return std::shared_ptr<void>(key, [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); });
}

// Reads a key number as big-endian bytes, left-padded with zeros to `width`. A width of 0 means
// the shortest form, so the RSA exponent 65537 becomes the three bytes 01 00 01. An absent
// parameter gives an empty result.
Bytes bn_param(EVP_PKEY* key, const char* name, std::size_t width) {
  BIGNUM* bn = nullptr;
  if (!EVP_PKEY_get_bn_param(key, name, &bn)) return {};
  Bytes out(width ? width : static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2binpad(bn, out.data(), static_cast<int>(out.size()));
  BN_free(bn);
  return out;
}

// The credential's public key as a COSE key.
Bytes cose_key(const FakeCredential& credential) {
  auto* key = static_cast<EVP_PKEY*>(credential.key.get());
  cbor::Writer w;
  if (credential.alg == -7 || credential.alg == -35) {
    // COSE wants coordinates at full field size, 256 bits as 32 bytes and 384 bits as 48. Without
    // the fixed width, a coordinate with a leading zero byte would come out short.
    const std::size_t width = credential.alg == -7 ? 32 : 48;
    // Label 1 is the key type (2 for EC with x and y), 3 the algorithm, -1 the curve, -2 x and -3
    // y. The count given to map() must equal the pairs written after it, here across four
    // statements.
    w.map(5).integer(1).integer(2).integer(3).integer(credential.alg);
    w.integer(-1).integer(credential.alg == -7 ? 1 : 2);
    w.integer(-2).bytes(bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, width));
    w.integer(-3).bytes(bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, width));
  } else if (credential.alg == -8) {
    Bytes x(32);
    std::size_t length = x.size();
    EVP_PKEY_get_raw_public_key(key, x.data(), &length);
    // An Ed25519 key is of type 1 on curve 6 and has a single coordinate, hence four pairs instead
    // of five.
    w.map(4).integer(1).integer(1).integer(3).integer(-8).integer(-1).integer(6).integer(-2).bytes(x);
  } else {
    // For RSA keys, type 3, the labels change meaning: -1 is the modulus and -2 the exponent, both
    // written without padding.
    w.map(4).integer(1).integer(3).integer(3).integer(-257);
    w.integer(-1).bytes(bn_param(key, OSSL_PKEY_PARAM_RSA_N, 0));
    w.integer(-2).bytes(bn_param(key, OSSL_PKEY_PARAM_RSA_E, 0));
  }
  return w.take();
}

// Signs the authenticator data followed by the SHA-256 of the client data, the message WebAuthn
// prescribes. Returns an empty signature when an OpenSSL step fails.
Bytes sign(const FakeCredential& credential, const Bytes& auth_data, std::string_view client_data) {
  Bytes message = auth_data;
  const Bytes hash = sha256(client_data);
  message.insert(message.end(), hash.begin(), hash.end());
  // Ed25519 does its own hashing and requires a null digest here.
  const EVP_MD* md = credential.alg == -8 ? nullptr : credential.alg == -35 ? EVP_sha384() : EVP_sha256();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Bytes signature;
  std::size_t length = 0;
  // The call with a null buffer only asks for the largest possible size. The one-shot
  // EVP_DigestSign is used because Ed25519 has no streaming form.
  if (EVP_DigestSignInit(ctx, nullptr, md, nullptr, static_cast<EVP_PKEY*>(credential.key.get())) == 1 &&
      EVP_DigestSign(ctx, nullptr, &length, message.data(), message.size()) == 1) {
    signature.resize(length);
    if (EVP_DigestSign(ctx, signature.data(), &length, message.data(), message.size()) == 1) {
      // ECDSA signatures are DER and vary in length, so the real size can be below the one first
      // reported; the unused tail must go.
      signature.resize(length);
    } else {
      signature.clear();
    }
  }
  EVP_MD_CTX_free(ctx);
  return signature;
}

// Big-endian, as authenticator data requires: 258 becomes 00 00 01 02.
void append_u32(Bytes& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool listed(const std::optional<std::vector<WebAuthnCredentialEx>>& list, const Bytes& id) {
  if (!list) return false;
  return std::any_of(list->begin(), list->end(), [&](const auto& c) { return c.id == id; });
}

}  // namespace

// The lambdas capture `this` without owning it, so whoever keeps the table must also keep the
// authenticator alive.
WebAuthnApi FakeAuthenticator::table(uint32_t api_version) {
  WebAuthnApi api;
  api.make_credential = [this](Window*, const WebAuthnRpEntity& rp, const WebAuthnUserEntity& user,
                               const std::vector<WebAuthnCoseParameter>& parameters,
                               const WebAuthnClientData& client_data,
                               const WebAuthnMakeCredentialOptions& options,
                               WebAuthnCredentialAttestation** out) {
    return make_credential(rp, user, parameters, client_data, options, out);
  };
  api.get_assertion = [this](Window*, const WideText& rp_id, const WebAuthnClientData& client_data,
                             const WebAuthnGetAssertionOptions& options, WebAuthnAssertion** out) {
    return get_assertion(rp_id, client_data, options, out);
  };
  // Results are allocated with new in the two operations and belong to the caller, who releases
  // them through these two entries.
  api.free_credential_attestation = [](WebAuthnCredentialAttestation* a) { delete a; };
  api.free_assertion = [](WebAuthnAssertion* a) { delete a; };
  api.is_uvpaa = [this](bool* available) {
    std::lock_guard lock(mutex_);
    ++uvpaa_calls_;
    *available = uvpaa_;
    return uvpaa_status_;
  };
  api.get_cancellation_id = [this](WebAuthnGuid* id) { return new_cancellation_id(id); };
  api.cancel_current_operation = [this](const WebAuthnGuid& id) { return cancel(id); };
  api.get_error_name = [](WebAuthnStatus status) -> std::u16string {
    switch (status) {
      case kFakeNotAllowed: return u"NotAllowedError";
      case kFakeInvalidState: return u"InvalidStateError";
      case kFakeNotSupported: return u"NotSupportedError";
      case kFakeConstraint: return u"ConstraintError";
      case kFakeUnknown: return u"UnknownError";
      case kFakeCancelled: return u"AbortError";
      case kFakeBadName: return std::u16string(1, static_cast<char16_t>(0xd800)) + u"nknownError";
      default: return u"";
    }
  };
  api.api_version = api_version;
  return api;
}

// The status is read after any hold ends, so setting it while an operation waits still affects
// that operation. An empty optional clears it.
void FakeAuthenticator::fail_with(std::optional<WebAuthnStatus> status) {
  std::lock_guard lock(mutex_);
  failure_ = status;
}

void FakeAuthenticator::hold_operations(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
  // Waiting operations recheck `hold_` only when woken; without this a release would leave them
  // asleep.
  changed_.notify_all();
}

void FakeAuthenticator::set_versions(uint32_t attestation, uint32_t assertion) {
  std::lock_guard lock(mutex_);
  attestation_version_ = attestation;
  assertion_version_ = assertion;
}

void FakeAuthenticator::set_used_transport(uint32_t bits) {
  std::lock_guard lock(mutex_);
  used_transport_ = bits;
}

// The flag bit is dropped together with the data, leaving 37 bytes: 32 of hash, 1 of flags and 4
// of counter.
void FakeAuthenticator::omit_attested_data(bool omit) {
  std::lock_guard lock(mutex_);
  omit_attested_data_ = omit;
}

void FakeAuthenticator::set_uvpaa(WebAuthnStatus status, bool available) {
  std::lock_guard lock(mutex_);
  uvpaa_status_ = status;
  uvpaa_ = available;
}

void FakeAuthenticator::fail_cancellation_ids(bool fail) {
  std::lock_guard lock(mutex_);
  fail_ids_ = fail;
}

// Waits without a timeout, so the operation must come from another thread. The outer optional
// tells whether anything is held; the inner one, returned here, is empty for an operation without
// a cancellation id.
std::optional<WebAuthnGuid> FakeAuthenticator::wait_for_held_operation() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return held_.has_value(); });
  return *held_;
}

// The record getters copy under the lock, so the caller can read the result while workers
// continue.
std::vector<FakeMakeCall> FakeAuthenticator::make_calls() const {
  std::lock_guard lock(mutex_);
  return make_calls_;
}
std::vector<FakeGetCall> FakeAuthenticator::get_calls() const {
  std::lock_guard lock(mutex_);
  return get_calls_;
}
std::vector<FakeCredential> FakeAuthenticator::credentials() const {
  std::lock_guard lock(mutex_);
  return credentials_;
}
std::vector<WebAuthnGuid> FakeAuthenticator::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}
int FakeAuthenticator::is_uvpaa_calls() const {
  std::lock_guard lock(mutex_);
  return uvpaa_calls_;
}

std::vector<uint8_t> FakeAuthenticator::public_key_der(const FakeCredential& credential) {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_PUBKEY allocates the buffer itself, which must be released with
  // OPENSSL_free once copied.
  const int length = i2d_PUBKEY(static_cast<EVP_PKEY*>(credential.key.get()), &der);
  if (length <= 0) return {};
  std::vector<uint8_t> out(der, der + length);
  OPENSSL_free(der);
  return out;
}

WebAuthnStatus FakeAuthenticator::new_cancellation_id(WebAuthnGuid* id) {
  std::lock_guard lock(mutex_);
  if (fail_ids_) return kFakeUnknown;
  *id = WebAuthnGuid{next_id_++, 0x4b56, 0x1, {1, 2, 3, 4, 5, 6, 7, 8}};
  return 0;
}

// Cancelled ids are kept, so a cancellation that arrives before its operation still ends it in
// wait_turn. Unknown ids succeed too.
WebAuthnStatus FakeAuthenticator::cancel(const WebAuthnGuid& id) {
  std::lock_guard lock(mutex_);
  cancelled_.push_back(id);
  changed_.notify_all();
  return 0;
}

// `lock` must hold the mutex on entry. Waiting releases it, which lets cancel() and the controls
// run, and it is held again on return. Cancellation takes precedence over an injected failure.
std::optional<WebAuthnStatus> FakeAuthenticator::wait_turn(std::unique_lock<std::mutex>& lock,
                                                           const std::optional<WebAuthnGuid>& id) {
  const auto is_cancelled = [&] {
    return id && std::find(cancelled_.begin(), cancelled_.end(), *id) != cancelled_.end();
  };
  if (hold_) {
    // Set before notifying, so that wait_for_held_operation sees it. Assigning an empty id still
    // fills the outer optional.
    held_ = id;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !hold_ || is_cancelled(); });
    held_.reset();
  }
  if (is_cancelled()) return kFakeCancelled;
  return failure_;
}

WebAuthnStatus FakeAuthenticator::make_credential(const WebAuthnRpEntity& rp,
                                                  const WebAuthnUserEntity& user,
                                                  const std::vector<WebAuthnCoseParameter>& parameters,
                                                  const WebAuthnClientData& client_data,
                                                  const WebAuthnMakeCredentialOptions& options,
                                                  WebAuthnCredentialAttestation** out) {
  std::unique_lock lock(mutex_);
  make_calls_.push_back(FakeMakeCall{rp, user, parameters, client_data, options});
  if (auto failure = wait_turn(lock, options.cancellation_id)) return *failure;
  const std::string rp_id = narrow(rp.id);
  // Only credentials of the same relying party count as excluded. This precedes the attachment
  // check, so an excluded credential is reported first.
  for (const FakeCredential& existing : credentials_) {
    if (existing.rp_id == rp_id && listed(options.exclude_list, existing.id)) return kFakeInvalidState;
  }
  if (options.authenticator_attachment == kAttachmentPlatform) return kFakeNotAllowed;
  FakeCredential credential;
  // The list is in order of preference: with -257 before -7, the key is RSA.
  for (const auto& parameter : parameters) {
    if (auto key = generate_key(parameter.alg)) {
      credential.alg = parameter.alg;
      credential.key = std::move(key);
      break;
    }
  }
  if (!credential.key) return kFakeNotSupported;
  credential.id.resize(32);
  RAND_bytes(credential.id.data(), static_cast<int>(credential.id.size()));
  credential.rp_id = rp_id;
  credential.user_id = user.id;
  credential.resident = options.require_resident_key || options.prefer_resident_key;

  Bytes auth_data = sha256(rp_id);
  const bool attested = !omit_attested_data_;
  // Bit 0x01 is user present, 0x04 user verified and 0x40 attested data included; all three give
  // 0x45.
  auth_data.push_back(static_cast<uint8_t>(
      0x01 | (options.user_verification == kUserVerificationRequired ? 0x04 : 0) |
      (attested ? 0x40 : 0)));
  append_u32(auth_data, 0);
  if (attested) {
    // Sixteen zero bytes of AAGUID, then the id length in two big-endian bytes (32 is 00 20), the
    // id and the COSE key.
    auth_data.insert(auth_data.end(), 16, 0);
    auth_data.push_back(static_cast<uint8_t>(credential.id.size() >> 8));
    auth_data.push_back(static_cast<uint8_t>(credential.id.size()));
    auth_data.insert(auth_data.end(), credential.id.begin(), credential.id.end());
    const Bytes key = cose_key(credential);
    auth_data.insert(auth_data.end(), key.begin(), key.end());
  }
  cbor::Writer object;
  object.map(3).text("fmt").text("none").text("attStmt").map(0).text("authData").bytes(auth_data);

  auto* attestation = new WebAuthnCredentialAttestation;
  attestation->version = attestation_version_;
  attestation->authenticator_data = auth_data;
  attestation->attestation_object = object.take();
  attestation->credential_id = credential.id;
  attestation->used_transport = used_transport_;
  attestation->resident_key = credential.resident;
  // Moved into the store last, because the lines above still read from it.
  credentials_.push_back(std::move(credential));
  *out = attestation;
  return 0;
}

WebAuthnStatus FakeAuthenticator::get_assertion(const WideText& rp_id_text,
                                                const WebAuthnClientData& client_data,
                                                const WebAuthnGetAssertionOptions& options,
                                                WebAuthnAssertion** out) {
  std::unique_lock lock(mutex_);
  get_calls_.push_back(FakeGetCall{rp_id_text, client_data, options});
  if (auto failure = wait_turn(lock, options.cancellation_id)) return *failure;
  const std::string rp_id = narrow(rp_id_text);
  FakeCredential* chosen = nullptr;
  for (FakeCredential& credential : credentials_) {
    if (credential.rp_id != rp_id) continue;
    // An allow list admits listed credentials, resident or not, and an empty one admits none.
    // Without a list only resident credentials qualify. The oldest match wins.
    if (options.allow_list ? listed(options.allow_list, credential.id) : credential.resident) {
      chosen = &credential;
      break;
    }
  }
  if (!chosen) return kFakeNotAllowed;
  Bytes auth_data = sha256(rp_id);
  auth_data.push_back(
      static_cast<uint8_t>(0x01 | (options.user_verification == kUserVerificationRequired ? 0x04 : 0)));
  // Raises the stored counter through the pointer, so the first assertion carries 1 and the next
  // 2. The lock keeps the pointer valid, since nothing can grow the store meanwhile.
  append_u32(auth_data, ++chosen->sign_count);
  auto* assertion = new WebAuthnAssertion;
  assertion->version = assertion_version_;
  assertion->authenticator_data = auth_data;
  // The signature covers these exact bytes, so the authenticator data must be complete by now.
  assertion->signature = sign(*chosen, auth_data, client_data.json);
  assertion->credential_id = chosen->id;
  if (chosen->resident) assertion->user_id = chosen->user_id;
  assertion->used_transport = used_transport_;
  *out = assertion;
  return 0;
}

}  // namespace kv::platform::fake
