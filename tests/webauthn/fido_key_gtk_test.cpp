// The security-key table with a key plugged in: a scripted CTAP2 key over real CTAPHID frames
// (fake_security_key.h) and scripted prompts. A credential is made and reported with "none"
// attestation, an assertion found through an allow list longer than the key takes, an excluded
// credential answered only after a touch, a wrong PIN asked again, an account chosen among
// several; the PIN question and the account choice end at the time-out and on a cancel, and
// a cancel that lands while the PIN is asked ends the operation before any touch.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <deque>
#include <mutex>
#include <thread>

#include "fake_security_key.h"
#include "platform/gtk/fido_status.h"
#include "platform/gtk/fido_webauthn_api.h"
#include "webauthn/cbor_reader.h"
#include "webauthn/error_mapping.h"
#include "webauthn/webauthn_table.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FakeSecurityKey;
using Clock = std::chrono::steady_clock;

// Prompts that answer from a script and remember what they showed.
class ScriptedPrompts : public platform::gtk::KeyPrompts {
 public:
  // PIN answers in order; with none left a PIN question is never answered.
  std::deque<std::string> pins;
  // The account to choose; none: the choice is never made.
  std::optional<std::size_t> account;
  // Runs as a PIN is given (the tab is closed meanwhile).
  std::function<void()> on_pin;

  void show_message(platform::Window*, const platform::WebAuthnPromptTexts& texts, std::string text,
                    std::function<void()>) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(text);
    title_ = texts.title;
  }
  std::optional<std::string> ask_pin(platform::Window*, const platform::WebAuthnPromptTexts&, std::string text,
                                     const platform::gtk::PromptLimit& limit) override {
    std::optional<std::string> pin;
    {
      std::lock_guard lock(mutex_);
      shown_.push_back(text);
      if (!pins.empty()) {
        pin = pins.front();
        pins.pop_front();
      }
    }
    if (!pin) return wait_out(limit);
    if (on_pin) on_pin();
    return pin;
  }
  std::optional<std::size_t> choose_account(platform::Window*, const platform::WebAuthnPromptTexts& texts,
                                            std::vector<std::string> accounts,
                                            const platform::gtk::PromptLimit& limit) override {
    {
      std::lock_guard lock(mutex_);
      shown_.push_back(texts.account);
      accounts_ = std::move(accounts);
    }
    if (!account) return wait_out(limit);
    return account;
  }
  void close() override {}

  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  std::vector<std::string> accounts() {
    std::lock_guard lock(mutex_);
    return accounts_;
  }

 private:
  static std::nullopt_t wait_out(const platform::gtk::PromptLimit& limit) {
    while (Clock::now() < limit.deadline && !limit.cancelled()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }
  std::mutex mutex_;
  std::vector<std::string> shown_;
  std::vector<std::string> accounts_;
  std::string title_;
};

const std::string kTouch = "example.com asks for your security key. Touch it.";
const std::string kPin = "Enter the PIN of your security key for example.com.";
const std::string kPinAgain = "The PIN was wrong. Enter it again for example.com.";
const std::string kAccount = "Choose the account to sign in to example.com with.";

Bytes sha256(const std::string& text) {
  Bytes out(32);
  SHA256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data());
  return out;
}

FakeSecurityKey::Settings key_with_pin(std::string pin) {
  FakeSecurityKey::Settings settings;
  settings.pin = std::move(pin);
  return settings;
}
FakeSecurityKey::Settings untouched_key() {
  FakeSecurityKey::Settings settings;
  settings.touched = false;
  return settings;
}

platform::WebAuthnCredentialEx listed(Bytes id) { return {1, std::move(id), utf8_to_wide_nul("public-key"), 0}; }

class FidoKey : public ::testing::Test {
 protected:
  void plug(FakeSecurityKey::Settings settings) {
    key_ = std::make_shared<FakeSecurityKey>(std::move(settings));
    api_ = platform::gtk::make_fido_webauthn_api({prompts_, [key = key_] { return key->open(); }});
  }

  platform::WebAuthnStatus make(platform::WebAuthnMakeCredentialOptions options,
                                platform::WebAuthnCredentialAttestation* out = nullptr) {
    if (options.timeout_ms == 0) options.timeout_ms = 5000;
    platform::WebAuthnCredentialAttestation* made = nullptr;
    const auto status = api_->make_credential(nullptr, rp_, user_, parameters_, client_, options, &made);
    if (made) {
      if (out) *out = *made;
      api_->free_credential_attestation(made);
    }
    return status;
  }
  platform::WebAuthnStatus get(platform::WebAuthnGetAssertionOptions options, platform::WebAuthnAssertion* out = nullptr) {
    if (options.timeout_ms == 0) options.timeout_ms = 5000;
    platform::WebAuthnAssertion* got = nullptr;
    const auto status = api_->get_assertion(nullptr, utf8_to_wide_nul("example.com"), client_, options, &got);
    if (got) {
      if (out) *out = *got;
      api_->free_assertion(got);
    }
    return status;
  }
  std::string name_of(platform::WebAuthnStatus status) {
    return status == 0 ? "ok" : webauthn_error_to_dom_exception(*api_, status).name;
  }

  std::shared_ptr<ScriptedPrompts> prompts_ = std::make_shared<ScriptedPrompts>();
  std::shared_ptr<FakeSecurityKey> key_;
  std::shared_ptr<const platform::WebAuthnApi> api_;
  platform::WebAuthnRpEntity rp_{1, utf8_to_wide_nul("example.com"), utf8_to_wide_nul("Example")};
  platform::WebAuthnUserEntity user_{1, {7, 7}, utf8_to_wide_nul("ann"), utf8_to_wide_nul("Ann")};
  std::vector<platform::WebAuthnCoseParameter> parameters_{{1, utf8_to_wide_nul("public-key"), -7}};
  platform::WebAuthnClientData client_{1, R"({"type":"webauthn.create"})", utf8_to_wide_nul("SHA-256")};
};

TEST_F(FidoKey, MakesACredentialReportedWithNoneAttestation) {
  plug({});
  platform::WebAuthnMakeCredentialOptions options;
  options.attestation = platform::kAttestationNone;
  platform::WebAuthnCredentialAttestation made;
  ASSERT_EQ(name_of(make(options, &made)), "ok");
  EXPECT_EQ(made.credential_id.size(), 32u);
  // The relying party's hash, then user present and attested data.
  ASSERT_GT(made.authenticator_data.size(), 55u);
  EXPECT_EQ(Bytes(made.authenticator_data.begin(), made.authenticator_data.begin() + 32), sha256("example.com"));
  EXPECT_EQ(made.authenticator_data[32], 0x41);
  // The key attested itself ("packed"); the page asked for none and gets none.
  std::size_t at = 0;
  const auto object = cbor_decode_item(made.attestation_object, at, 0);
  ASSERT_TRUE(object && object->as_map());
  const auto& entries = *object->as_map();
  ASSERT_EQ(entries.size(), 3u);
  Bytes expected_start = {0xa3, 0x63, 'f', 'm', 't', 0x64, 'n', 'o', 'n', 'e', 0x67, 'a', 't', 't', 'S', 't', 'm', 't', 0xa0};
  EXPECT_EQ(Bytes(made.attestation_object.begin(), made.attestation_object.begin() + 19), expected_start);
  ASSERT_TRUE(entries[2].value.as_bytes());
  EXPECT_EQ(*entries[2].value.as_bytes(), made.authenticator_data);
  EXPECT_EQ(prompts_->shown(), std::vector<std::string>{kTouch});
  EXPECT_EQ(key_->touch_waits(), 1);
}

TEST_F(FidoKey, AnAllowListLongerThanTheKeyTakesFindsTheCredentialAndSigns) {
  plug({});  // no list size: one id per list
  const Bytes id = key_->add_credential("example.com", {9}, "ann", false);
  platform::WebAuthnGetAssertionOptions options;
  options.allow_list = std::vector{listed(Bytes(32, 1)), listed(id), listed(Bytes(32, 2))};
  platform::WebAuthnAssertion got;
  ASSERT_EQ(name_of(get(options, &got)), "ok");
  EXPECT_EQ(got.credential_id, id);
  EXPECT_TRUE(key_->verifies(id, got.authenticator_data, sha256(client_.json), got.signature));
  EXPECT_EQ(got.authenticator_data[32] & 0x01, 0x01) << "user present";
  EXPECT_EQ(prompts_->shown(), std::vector<std::string>{kTouch});
  EXPECT_EQ(key_->touch_waits(), 1);
}

// Fault: the table answered "excluded" from silent probes, so a page could test credential ids
// against the key without a touch.
TEST_F(FidoKey, AnExcludedCredentialIsReportedOnlyAfterATouch) {
  plug(untouched_key());
  const Bytes held = key_->add_credential("example.com", {9}, "ann", false);
  platform::WebAuthnMakeCredentialOptions options;
  options.timeout_ms = 1500;
  options.exclude_list = std::vector{listed(Bytes(32, 1)), listed(held), listed(Bytes(32, 2))};
  EXPECT_EQ(name_of(make(options)), "NotAllowedError") << "no touch: the time-out, not the answer";
  EXPECT_EQ(key_->touch_waits(), 1);

  key_->set_touched(true);
  EXPECT_EQ(name_of(make(options)), "InvalidStateError");
  // An exclude list that names nothing the key holds makes the credential.
  options.exclude_list = std::vector{listed(Bytes(32, 1)), listed(Bytes(32, 2)), listed(Bytes(32, 3))};
  EXPECT_EQ(name_of(make(options)), "ok");
}

TEST_F(FidoKey, AWrongPinIsAskedAgain) {
  plug(key_with_pin("1234"));
  prompts_->pins = {"0000", "1234"};
  ASSERT_EQ(name_of(make({})), "ok");
  EXPECT_EQ(prompts_->shown(), (std::vector<std::string>{kPin, kTouch, kPinAgain, kTouch}));
  EXPECT_EQ(key_->pin_retries(), 8);

  // Three wrong PINs end the request; the key counts them.
  prompts_->pins = {"1111", "2222", "3333"};
  EXPECT_EQ(name_of(make({})), "NotAllowedError");
  EXPECT_EQ(key_->pin_retries(), 5);
}

TEST_F(FidoKey, TheUserChoosesAmongTheAccountsOfTheSite) {
  plug({});
  key_->add_credential("example.com", {1}, "ann", true);
  const Bytes bob = key_->add_credential("example.com", {2}, "bob", true);
  key_->add_credential("other.test", {3}, "eve", true);
  prompts_->account = 1;
  platform::WebAuthnAssertion got;
  ASSERT_EQ(name_of(get({}, &got)), "ok");
  EXPECT_EQ(prompts_->accounts(), (std::vector<std::string>{"ann (ann)", "bob (bob)"}));
  EXPECT_EQ(got.user_id, Bytes{2});
  EXPECT_EQ(got.credential_id, bob);
  EXPECT_TRUE(key_->verifies(bob, got.authenticator_data, sha256(client_.json), got.signature));
  EXPECT_EQ(prompts_->shown(), (std::vector<std::string>{kTouch, kAccount}));
}

// Fault: the PIN prompt and the account chooser waited without limit.
TEST_F(FidoKey, ThePinQuestionAndTheAccountChoiceEndAtTheTimeOut) {
  plug(key_with_pin("1234"));
  platform::WebAuthnMakeCredentialOptions options;
  options.timeout_ms = 400;
  const auto started = Clock::now();
  EXPECT_EQ(name_of(make(options)), "NotAllowedError");
  EXPECT_EQ(prompts_->shown(), std::vector<std::string>{kPin});
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));

  plug({});
  key_->add_credential("example.com", {1}, "ann", true);
  key_->add_credential("example.com", {2}, "bob", true);
  platform::WebAuthnGetAssertionOptions get_options;
  get_options.timeout_ms = 400;
  EXPECT_EQ(name_of(get(get_options)), "NotAllowedError");
  EXPECT_EQ(prompts_->shown().back(), kAccount);
}

// Fault: a cancel (the tab closed) that landed while the PIN was asked still led to the touch.
TEST_F(FidoKey, ACancelWhileThePinIsAskedEndsBeforeAnyTouch) {
  plug(key_with_pin("1234"));
  platform::WebAuthnMakeCredentialOptions options;
  options.cancellation_id = webauthn_new_cancellation_id(api_.get());
  prompts_->pins = {"1234"};
  prompts_->on_pin = [&] { api_->cancel_current_operation(*options.cancellation_id); };
  EXPECT_EQ(name_of(make(options)), "NotAllowedError");
  EXPECT_EQ(prompts_->shown(), std::vector<std::string>{kPin}) << "no touch prompt after the cancel";
  for (const std::string& command : key_->commands()) EXPECT_NE(command, "makeCredential");

  // A cancel while the question waits ends it.
  prompts_->pins.clear();
  prompts_->on_pin = nullptr;
  options.timeout_ms = 600000;
  options.cancellation_id = webauthn_new_cancellation_id(api_.get());
  std::thread cancel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    api_->cancel_current_operation(*options.cancellation_id);
  });
  const auto started = Clock::now();
  EXPECT_EQ(name_of(make(options)), "NotAllowedError");
  cancel.join();
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
}

TEST_F(FidoKey, ThePromptsSayWhatTheRequestBrings) {
  plug({});
  platform::WebAuthnMakeCredentialOptions options;
  options.prompts.touch = "example.com demande votre clé de sécurité. Touchez-la.";
  ASSERT_EQ(name_of(make(options)), "ok");
  EXPECT_EQ(prompts_->shown(), std::vector<std::string>{options.prompts.touch});
}

}  // namespace
}  // namespace kv
