// The security-key table over libfido2. One operation holds one opened key; cancellation ids
// are the table's own: a cancel for an operation that has not begun yet is remembered and ends
// it as it begins, and a cancel during the operation closes the prompt, ends a question being
// asked and interrupts the key. The operation's deadline ends its questions too.
#include "platform/gtk/fido_webauthn_api.h"

#include <fido.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "base/cbor/cbor_byte_string.h"
#include "base/cbor/cbor_writer.h"
#include "base/text/utf16.h"
#include "platform/gtk/fido_prompts.h"
#include "platform/gtk/fido_status.h"

namespace kv::platform::gtk {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
using IdList = std::vector<Bytes>;

constexpr int32_t kSupportedAlgorithms[] = {COSE_ES256, COSE_EDDSA, COSE_RS256, COSE_ES384};
constexpr std::size_t kRememberedCancels = 16;

// One operation in progress, shared with the cancel calls and the prompt's Cancel button.
struct Running {
  std::optional<WebAuthnGuid> id;
  fido_dev_t* device = nullptr;
  bool cancelled = false;
};

struct DeviceInfo {
  std::size_t max_list = 1;    // credentials per list the key takes
  std::size_t max_id = 0;      // longest credential id it takes; 0 for no limit
  std::vector<int> algorithms;
  bool resident_keys = false;
};

DeviceInfo read_info(fido_dev_t* device) {
  DeviceInfo info;
  fido_cbor_info_t* cbor = fido_cbor_info_new();
  if (cbor && fido_dev_get_cbor_info(device, cbor) == FIDO_OK) {
    info.max_list = std::max<std::size_t>(1, fido_cbor_info_maxcredcntlst(cbor));
    info.max_id = fido_cbor_info_maxcredidlen(cbor);
    for (std::size_t i = 0; i < fido_cbor_info_algorithm_count(cbor); ++i) {
      info.algorithms.push_back(fido_cbor_info_algorithm_cose(cbor, i));
    }
    char** names = fido_cbor_info_options_name_ptr(cbor);
    const bool* values = fido_cbor_info_options_value_ptr(cbor);
    for (std::size_t i = 0; i < fido_cbor_info_options_len(cbor); ++i) {
      if (std::string_view(names[i]) == "rk") info.resident_keys = values[i];
    }
  }
  fido_cbor_info_free(&cbor);
  // A key of the first protocol version lists no algorithms: it makes ES256 keys.
  if (info.algorithms.empty()) info.algorithms.push_back(COSE_ES256);
  return info;
}

// The ids the key can take, in lists of the length it takes.
std::vector<IdList> split_list(const std::optional<std::vector<WebAuthnCredentialEx>>& list,
                               const DeviceInfo& info) {
  std::vector<IdList> batches;
  if (!list) return batches;
  for (const auto& credential : *list) {
    if (info.max_id != 0 && credential.id.size() > info.max_id) continue;
    if (batches.empty() || batches.back().size() >= info.max_list) batches.emplace_back();
    batches.back().push_back(credential.id);
  }
  return batches;
}

// Whether the key holds one of `ids` for the relying party, asked without a touch. Only the
// table hears the answer: it picks the list the key is then asked with, behind a touch.
bool holds_one_of(fido_dev_t* device, const std::string& rp_id, const IdList& ids) {
  fido_assert_t* probe = fido_assert_new();
  static const uint8_t kHash[32] = {};
  fido_assert_set_rp(probe, rp_id.c_str());
  fido_assert_set_clientdata_hash(probe, kHash, sizeof kHash);
  fido_assert_set_up(probe, FIDO_OPT_FALSE);
  for (const Bytes& id : ids) fido_assert_allow_cred(probe, id.data(), id.size());
  const bool found = fido_dev_get_assert(device, probe, nullptr) == FIDO_OK;
  fido_assert_free(&probe);
  return found;
}

Bytes attestation_object(fido_cred_t* cred, uint32_t conveyance) {
  const Bytes auth_data(fido_cred_authdata_raw_ptr(cred),
                        fido_cred_authdata_raw_ptr(cred) + fido_cred_authdata_raw_len(cred));
  cbor::Writer object;
  object.map(3);
  // "none" unless the page asked for the key's attestation: its certificate names the model.
  const char* fmt = fido_cred_fmt(cred);
  if (conveyance == kAttestationNone || !fmt || fido_cred_attstmt_len(cred) == 0) {
    object.text("fmt").text("none").text("attStmt").map(0);
  } else {
    object.text("fmt").text(fmt).text("attStmt");
    object.raw(std::span(fido_cred_attstmt_ptr(cred), fido_cred_attstmt_len(cred)));
  }
  object.text("authData").bytes(auth_data);
  return object.take();
}

// The prompts' texts of a request, the table's English ones where the request brings none.
WebAuthnPromptTexts with_defaults(WebAuthnPromptTexts texts, const std::string& site) {
  const auto fill = [](std::string& text, std::string fallback) {
    if (text.empty()) text = std::move(fallback);
  };
  fill(texts.title, "Security key");
  fill(texts.insert, site + " asks for your security key. Insert it.");
  fill(texts.touch, site + " asks for your security key. Touch it.");
  fill(texts.pin, "Enter the PIN of your security key for " + site + ".");
  fill(texts.pin_again, "The PIN was wrong. Enter it again for " + site + ".");
  fill(texts.account, "Choose the account to sign in to " + site + " with.");
  fill(texts.cancel, "Cancel");
  fill(texts.ok, "OK");
  return texts;
}

// The first FIDO2 key libfido2 finds among the HID devices, opened; null when none is plugged in.
fido_dev_t* find_hid_key() {
  fido_dev_info_t* found = fido_dev_info_new(16);
  std::size_t count = 0;
  if (!found || fido_dev_info_manifest(found, 16, &count) != FIDO_OK) count = 0;
  fido_dev_t* key = nullptr;
  for (std::size_t i = 0; i < count && !key; ++i) {
    fido_dev_t* device = fido_dev_new();
    if (device && fido_dev_open(device, fido_dev_info_path(fido_dev_info_ptr(found, i))) == FIDO_OK) {
      if (fido_dev_is_fido2(device)) {
        key = device;
        break;
      }
      fido_dev_close(device);
    }
    fido_dev_free(&device);
  }
  fido_dev_info_free(&found, 16);
  return key;
}

// One operation from its start to its answer: registered for cancellation, with the key it
// opened and the texts its prompts show.
struct KeyOperation {
  std::shared_ptr<Running> running;
  fido_dev_t* device = nullptr;
  Clock::time_point deadline;
  WebAuthnPromptTexts texts;
};

class FidoTable : public std::enable_shared_from_this<FidoTable> {
 public:
  explicit FidoTable(FidoTableParts parts)
      : prompts_(parts.prompts ? std::move(parts.prompts) : std::make_shared<FidoPrompts>()),
        find_key_(parts.find_key ? std::move(parts.find_key) : find_hid_key) {}

  WebAuthnStatus make_credential(Window* parent, const WebAuthnRpEntity& rp, const WebAuthnUserEntity& user,
                                 const std::vector<WebAuthnCoseParameter>& parameters,
                                 const WebAuthnClientData& client_data,
                                 const WebAuthnMakeCredentialOptions& options,
                                 WebAuthnCredentialAttestation** out);
  WebAuthnStatus get_assertion(Window* parent, const WideText& rp_id, const WebAuthnClientData& client_data,
                               const WebAuthnGetAssertionOptions& options, WebAuthnAssertion** out);
  WebAuthnStatus new_cancellation_id(WebAuthnGuid* id);
  WebAuthnStatus cancel(const WebAuthnGuid& id);

 private:
  // Registers the operation and waits for a key until its deadline; kCancelled when it was
  // cancelled before it began.
  WebAuthnStatus start(Window* parent, const std::optional<WebAuthnGuid>& id, uint32_t timeout_ms,
                       KeyOperation& operation);
  PromptLimit limit_of(const KeyOperation& operation);
  // Ends a started operation: a failure after a cancellation is reported as the cancellation.
  WebAuthnStatus conclude(const KeyOperation& operation, WebAuthnStatus result);
  // Registers an operation; none when it was cancelled before it began.
  std::shared_ptr<Running> begin(const std::optional<WebAuthnGuid>& id);
  void end(const std::shared_ptr<Running>& running);
  void cancel_running(const std::shared_ptr<Running>& running);
  bool cancelled(const std::shared_ptr<Running>& running);
  // Waits for a key until the deadline, prompting to insert one.
  WebAuthnStatus open_key(Window* parent, KeyOperation& operation);
  // The key's PIN when it has one and `needed`; false when the user declined, or the question
  // ended with the operation's deadline or its cancellation.
  bool ask_pin(Window* parent, const KeyOperation& operation, bool needed, std::optional<std::string>& pin,
               const std::string& text);
  // The first PIN prompt of an operation: kCancelled when the user declined, kKeyLacksFeature
  // when `uv_required` and the key can verify the user neither by PIN nor on its own.
  WebAuthnStatus first_pin(Window* parent, const KeyOperation& operation, bool needed, bool uv_required,
                           std::optional<std::string>& pin);
  // A question that ended without an answer: the deadline's end or a cancellation.
  WebAuthnStatus unanswered(const KeyOperation& operation);
  // Runs `call` (the key's make-credential or get-assertion, given the PIN or null) behind the
  // touch prompt with what is left of the deadline; while the key says the PIN was wrong and
  // fewer than `tries` calls were made, asks for the PIN again first. kCancelled when the user
  // declined it, else the key's answer as a status.
  WebAuthnStatus touch_key(Window* parent, const KeyOperation& operation, std::optional<std::string>& pin,
                           int tries, const std::function<int(const char* pin)>& call);
  void message_prompt(Window* parent, const KeyOperation& operation, const std::string& text);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WebAuthnGuid> early_cancels_;
  std::vector<std::shared_ptr<Running>> running_;
  std::shared_ptr<KeyPrompts> prompts_;
  std::function<fido_dev_t*()> find_key_;
};

std::shared_ptr<Running> FidoTable::begin(const std::optional<WebAuthnGuid>& id) {
  std::lock_guard lock(mutex_);
  if (id) {
    const auto early = std::find(early_cancels_.begin(), early_cancels_.end(), *id);
    if (early != early_cancels_.end()) {
      early_cancels_.erase(early);
      return nullptr;
    }
  }
  auto running = std::make_shared<Running>();
  running->id = id;
  running_.push_back(running);
  return running;
}

void FidoTable::end(const std::shared_ptr<Running>& running) {
  {
    std::lock_guard lock(mutex_);
    running_.erase(std::remove(running_.begin(), running_.end(), running), running_.end());
    if (running->device) {
      fido_dev_close(running->device);
      fido_dev_free(&running->device);
    }
  }
  prompts_->close();
}

void FidoTable::cancel_running(const std::shared_ptr<Running>& running) {
  {
    std::lock_guard lock(mutex_);
    running->cancelled = true;
    if (running->device) fido_dev_cancel(running->device);
    changed_.notify_all();
  }
  prompts_->close();
}

bool FidoTable::cancelled(const std::shared_ptr<Running>& running) {
  std::lock_guard lock(mutex_);
  return running->cancelled;
}

WebAuthnStatus FidoTable::new_cancellation_id(WebAuthnGuid* id) {
  WebAuthnGuid fresh;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&fresh.data1), sizeof fresh.data1) != 1 ||
      RAND_bytes(fresh.data4.data(), static_cast<int>(fresh.data4.size())) != 1) {
    return fido_status(FIDO_ERR_INTERNAL);
  }
  fresh.data2 = 0x4b56;
  fresh.data3 = 0x4000;
  *id = fresh;
  return 0;
}

WebAuthnStatus FidoTable::cancel(const WebAuthnGuid& id) {
  std::shared_ptr<Running> target;
  {
    std::lock_guard lock(mutex_);
    for (const auto& running : running_) {
      if (running->id == id) target = running;
    }
    if (!target) {
      // The request was accepted but its worker has not reached the key yet.
      if (early_cancels_.size() >= kRememberedCancels) early_cancels_.erase(early_cancels_.begin());
      early_cancels_.push_back(id);
      return 0;
    }
  }
  cancel_running(target);
  return 0;
}

WebAuthnStatus FidoTable::start(Window* parent, const std::optional<WebAuthnGuid>& id, uint32_t timeout_ms,
                                 KeyOperation& operation) {
  operation.deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  operation.running = begin(id);
  if (!operation.running) return kCancelled;
  return open_key(parent, operation);
}

PromptLimit FidoTable::limit_of(const KeyOperation& operation) {
  std::weak_ptr<Running> weak = operation.running;
  return PromptLimit{operation.deadline, [self = shared_from_this(), weak] {
                       auto running = weak.lock();
                       return !running || self->cancelled(running);
                     }};
}

// A failure after a cancellation is the cancellation, and one at the deadline (the key gave up
// waiting for its touch) is the time-out.
WebAuthnStatus FidoTable::conclude(const KeyOperation& operation, WebAuthnStatus result) {
  if (!operation.running) return result;
  end(operation.running);
  if (result == 0) return 0;
  if (cancelled(operation.running)) return kCancelled;
  return Clock::now() >= operation.deadline ? kNoKeyInTime : result;
}

WebAuthnStatus FidoTable::unanswered(const KeyOperation& operation) {
  return !cancelled(operation.running) && Clock::now() >= operation.deadline ? kNoKeyInTime : kCancelled;
}

WebAuthnStatus FidoTable::open_key(Window* parent, KeyOperation& operation) {
  const std::shared_ptr<Running>& running = operation.running;
  fido_dev_t* key = nullptr;
  bool prompted = false;
  while (!cancelled(running)) {
    key = find_key_();
    if (key) break;
    if (!prompted) {
      message_prompt(parent, operation, operation.texts.insert);
      prompted = true;
    }
    if (Clock::now() >= operation.deadline) break;
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, std::min(operation.deadline, Clock::now() + std::chrono::milliseconds(250)),
                        [&] { return running->cancelled; });
  }
  if (cancelled(running)) {
    if (key) {
      fido_dev_close(key);
      fido_dev_free(&key);
    }
    return kCancelled;
  }
  if (!key) return kNoKeyInTime;
  std::lock_guard lock(mutex_);
  running->device = key;
  operation.device = key;
  return 0;
}

bool FidoTable::ask_pin(Window* parent, const KeyOperation& operation, bool needed, std::optional<std::string>& pin,
                        const std::string& text) {
  if (!needed || !fido_dev_has_pin(operation.device)) return true;
  if (cancelled(operation.running)) return false;
  pin = prompts_->ask_pin(parent, operation.texts, text, limit_of(operation));
  return pin.has_value();
}

WebAuthnStatus FidoTable::first_pin(Window* parent, const KeyOperation& operation, bool needed, bool uv_required,
                                    std::optional<std::string>& pin) {
  if (!ask_pin(parent, operation, needed, pin, operation.texts.pin)) return unanswered(operation);
  if (uv_required && !pin && !fido_dev_has_uv(operation.device)) return kKeyLacksFeature;
  return 0;
}

void FidoTable::message_prompt(Window* parent, const KeyOperation& operation, const std::string& text) {
  std::weak_ptr<Running> weak = operation.running;
  prompts_->show_message(parent, operation.texts, text, [self = shared_from_this(), weak] {
    if (auto r = weak.lock()) self->cancel_running(r);
  });
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 1, 600000));
}

WebAuthnStatus FidoTable::touch_key(Window* parent, const KeyOperation& operation, std::optional<std::string>& pin,
                                    int tries, const std::function<int(const char* pin)>& call) {
  int result = FIDO_ERR_PIN_INVALID;
  for (int attempt = 0; attempt < tries && result == FIDO_ERR_PIN_INVALID; ++attempt) {
    if (attempt > 0 && !ask_pin(parent, operation, true, pin, operation.texts.pin_again)) {
      return unanswered(operation);
    }
    // A cancel that came while the PIN was asked ends the operation before the touch.
    if (cancelled(operation.running)) return kCancelled;
    message_prompt(parent, operation, operation.texts.touch);
    fido_dev_set_timeout(operation.device, remaining_ms(operation.deadline));
    result = call(pin ? pin->c_str() : nullptr);
  }
  return fido_status(result);
}

WebAuthnStatus FidoTable::make_credential(Window* parent, const WebAuthnRpEntity& rp,
                                          const WebAuthnUserEntity& user,
                                          const std::vector<WebAuthnCoseParameter>& parameters,
                                          const WebAuthnClientData& client_data,
                                          const WebAuthnMakeCredentialOptions& options,
                                          WebAuthnCredentialAttestation** out) {
  // There is no platform authenticator, and a request for one does not fall back to a key.
  if (options.authenticator_attachment == kAttachmentPlatform) return kNoPlatformAuthenticator;
  KeyOperation operation;
  const std::string rp_id = text::utf16_to_utf8_lossy(rp.id);
  operation.texts = with_defaults(options.prompts, rp_id);
  const WebAuthnStatus status = start(parent, options.cancellation_id, options.timeout_ms, operation);
  fido_cred_t* cred = nullptr;
  const auto finish = [&](WebAuthnStatus result) {
    fido_cred_free(&cred);
    return conclude(operation, result);
  };
  if (status != 0) return finish(status);
  fido_dev_t* const device = operation.device;

  const DeviceInfo info = read_info(device);
  int alg = 0;
  for (const auto& parameter : parameters) {
    const bool known = std::find(std::begin(kSupportedAlgorithms), std::end(kSupportedAlgorithms),
                                 parameter.alg) != std::end(kSupportedAlgorithms);
    if (known && std::find(info.algorithms.begin(), info.algorithms.end(), parameter.alg) != info.algorithms.end()) {
      alg = parameter.alg;
      break;
    }
  }
  if (alg == 0) return finish(fido_status(FIDO_ERR_UNSUPPORTED_ALGORITHM));
  if (options.require_resident_key && !info.resident_keys) return finish(kKeyLacksFeature);
  const bool resident = options.require_resident_key || (options.prefer_resident_key && info.resident_keys);
  const bool uv_required = options.user_verification == kUserVerificationRequired;
  std::optional<std::string> pin;
  // A key with a PIN registers nothing without it.
  if (const WebAuthnStatus asked = first_pin(parent, operation, true, uv_required, pin); asked != 0) {
    return finish(asked);
  }

  // Longer lists than the key takes: the part that holds an excluded credential, found without
  // a touch, goes to the key with the request, so the key answers about it as it answers about
  // any excluded credential: only after the user's touch. No part found: the last one goes.
  const std::vector<IdList> excluded = split_list(options.exclude_list, info);
  const IdList* excluded_batch = excluded.empty() ? nullptr : &excluded.back();
  for (std::size_t i = 0; i + 1 < excluded.size(); ++i) {
    if (holds_one_of(device, rp_id, excluded[i])) {
      excluded_batch = &excluded[i];
      break;
    }
  }
  cred = fido_cred_new();
  fido_cred_set_type(cred, alg);
  fido_cred_set_clientdata(cred, reinterpret_cast<const uint8_t*>(client_data.json.data()),
                           client_data.json.size());
  fido_cred_set_rp(cred, rp_id.c_str(), text::utf16_to_utf8_lossy(rp.name).c_str());
  fido_cred_set_user(cred, user.id.data(), user.id.size(), text::utf16_to_utf8_lossy(user.name).c_str(),
                     text::utf16_to_utf8_lossy(user.display_name).c_str(), nullptr);
  if (resident) fido_cred_set_rk(cred, FIDO_OPT_TRUE);
  if (uv_required && !pin) fido_cred_set_uv(cred, FIDO_OPT_TRUE);
  if (excluded_batch) {
    for (const Bytes& id : *excluded_batch) fido_cred_exclude(cred, id.data(), id.size());
  }
  const WebAuthnStatus made =
      touch_key(parent, operation, pin, 3, [&](const char* given) { return fido_dev_make_cred(device, cred, given); });
  if (made != 0) return finish(made);

  auto* attestation = new WebAuthnCredentialAttestation;
  attestation->version = 4;
  attestation->authenticator_data.assign(fido_cred_authdata_raw_ptr(cred),
                                         fido_cred_authdata_raw_ptr(cred) + fido_cred_authdata_raw_len(cred));
  attestation->attestation_object = attestation_object(cred, options.attestation);
  attestation->credential_id.assign(fido_cred_id_ptr(cred), fido_cred_id_ptr(cred) + fido_cred_id_len(cred));
  attestation->used_transport = kTransportUsb;
  attestation->resident_key = resident;
  *out = attestation;
  return finish(0);
}

WebAuthnStatus FidoTable::get_assertion(Window* parent, const WideText& rp_id_text,
                                        const WebAuthnClientData& client_data,
                                        const WebAuthnGetAssertionOptions& options, WebAuthnAssertion** out) {
  if (options.authenticator_attachment == kAttachmentPlatform) return kNoPlatformAuthenticator;
  KeyOperation operation;
  const std::string rp_id = text::utf16_to_utf8_lossy(rp_id_text);
  operation.texts = with_defaults(options.prompts, rp_id);
  const WebAuthnStatus status = start(parent, options.cancellation_id, options.timeout_ms, operation);
  fido_assert_t* assertion = nullptr;
  const auto finish = [&](WebAuthnStatus result) {
    fido_assert_free(&assertion);
    return conclude(operation, result);
  };
  if (status != 0) return finish(status);
  fido_dev_t* const device = operation.device;
  const DeviceInfo info = read_info(device);
  const std::vector<IdList> allowed = split_list(options.allow_list, info);
  if (options.allow_list && allowed.empty()) return finish(fido_status(FIDO_ERR_NO_CREDENTIALS));
  // Longer lists than the key takes: the part that holds the credential, found without a touch.
  IdList batch = allowed.empty() ? IdList{} : allowed.front();
  if (allowed.size() > 1) {
    for (const IdList& candidate : allowed) {
      if (holds_one_of(device, rp_id, candidate)) {
        batch = candidate;
        break;
      }
    }
  }
  const bool uv_required = options.user_verification == kUserVerificationRequired;
  std::optional<std::string> pin;
  if (const WebAuthnStatus asked = first_pin(parent, operation, uv_required, uv_required, pin); asked != 0) {
    return finish(asked);
  }
  assertion = fido_assert_new();
  fido_assert_set_rp(assertion, rp_id.c_str());
  fido_assert_set_clientdata(assertion, reinterpret_cast<const uint8_t*>(client_data.json.data()),
                             client_data.json.size());
  for (const Bytes& id : batch) fido_assert_allow_cred(assertion, id.data(), id.size());
  if (uv_required && !pin) fido_assert_set_uv(assertion, FIDO_OPT_TRUE);
  // One call: a wrong PIN here ends the operation with the key's error.
  const WebAuthnStatus got = touch_key(parent, operation, pin, 1, [&](const char* given) {
    return fido_dev_get_assert(device, assertion, given);
  });
  if (got != 0) return finish(got);

  std::size_t index = 0;
  const std::size_t count = fido_assert_count(assertion);
  if (count == 0) return finish(fido_status(FIDO_ERR_NO_CREDENTIALS));
  if (count > 1) {
    // Several accounts of this site on the key: the user chooses, never the first silently.
    std::vector<std::string> accounts;
    for (std::size_t i = 0; i < count; ++i) {
      const char* display = fido_assert_user_display_name(assertion, i);
      const char* name = fido_assert_user_name(assertion, i);
      std::string label = display && *display ? display : name && *name ? name : "Account " + std::to_string(i + 1);
      if (display && *display && name && *name) label += " (" + std::string(name) + ")";
      accounts.push_back(std::move(label));
    }
    if (cancelled(operation.running)) return finish(kCancelled);
    const auto chosen = prompts_->choose_account(parent, operation.texts, std::move(accounts), limit_of(operation));
    if (!chosen) return finish(unanswered(operation));
    if (*chosen >= count) return finish(kCancelled);
    index = *chosen;
  }
  auto* answer = new WebAuthnAssertion;
  answer->version = 5;
  answer->authenticator_data = cbor::unwrap_byte_string(
      std::span(fido_assert_authdata_ptr(assertion, index), fido_assert_authdata_len(assertion, index)));
  answer->signature.assign(fido_assert_sig_ptr(assertion, index),
                           fido_assert_sig_ptr(assertion, index) + fido_assert_sig_len(assertion, index));
  answer->credential_id.assign(fido_assert_id_ptr(assertion, index),
                               fido_assert_id_ptr(assertion, index) + fido_assert_id_len(assertion, index));
  // A key may leave out the id when the list named exactly one credential.
  if (answer->credential_id.empty() && batch.size() == 1) answer->credential_id = batch.front();
  answer->user_id.assign(fido_assert_user_id_ptr(assertion, index),
                         fido_assert_user_id_ptr(assertion, index) + fido_assert_user_id_len(assertion, index));
  answer->used_transport = kTransportUsb;
  *out = answer;
  return finish(0);
}

}  // namespace

std::shared_ptr<const WebAuthnApi> load_fido_webauthn_api() { return make_fido_webauthn_api({}); }

std::shared_ptr<const WebAuthnApi> make_fido_webauthn_api(FidoTableParts parts) {
  fido_init(0);
  auto table = std::make_shared<FidoTable>(std::move(parts));
  auto api = std::make_shared<WebAuthnApi>();
  api->make_credential = [table](Window* parent, const WebAuthnRpEntity& rp, const WebAuthnUserEntity& user,
                                 const std::vector<WebAuthnCoseParameter>& parameters,
                                 const WebAuthnClientData& client_data,
                                 const WebAuthnMakeCredentialOptions& options,
                                 WebAuthnCredentialAttestation** out) {
    return table->make_credential(parent, rp, user, parameters, client_data, options, out);
  };
  api->get_assertion = [table](Window* parent, const WideText& rp_id, const WebAuthnClientData& client_data,
                               const WebAuthnGetAssertionOptions& options, WebAuthnAssertion** out) {
    return table->get_assertion(parent, rp_id, client_data, options, out);
  };
  api->free_credential_attestation = [](WebAuthnCredentialAttestation* a) { delete a; };
  api->free_assertion = [](WebAuthnAssertion* a) { delete a; };
  // No user-verifying platform authenticator on this system.
  api->is_uvpaa = [](bool* available) {
    *available = false;
    return WebAuthnStatus{0};
  };
  api->get_cancellation_id = [table](WebAuthnGuid* id) { return table->new_cancellation_id(id); };
  api->cancel_current_operation = [table](const WebAuthnGuid& id) { return table->cancel(id); };
  api->get_error_name = [](WebAuthnStatus status) { return fido_error_name(status); };
  // Version 3: availability is asked of is_uvpaa rather than assumed.
  api->api_version = 3;
  return api;
}

}  // namespace kv::platform::gtk
