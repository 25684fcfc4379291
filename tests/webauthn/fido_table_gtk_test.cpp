// The security-key table over libfido2 on a machine without a key: it loads with version 3 and
// no platform authenticator, waits for a key behind its prompt until the time-out, ends at once
// when cancelled (also by a cancel that came before the operation began), refuses the platform
// attachment, and names its failures.
#include <gtest/gtest.h>

#include <thread>

#include "../platform/gtk_test_support.h"
#include "platform/gtk/fido_prompts.h"
#include "webauthn/error_mapping.h"
#include "webauthn/webauthn_table.h"

namespace kv {
namespace {

using platform::testing::gtk_platform;
using platform::testing::pump_until;

struct Request {
  platform::WebAuthnRpEntity rp{1, utf8_to_wide_nul("example.com"), utf8_to_wide_nul("Example")};
  platform::WebAuthnUserEntity user{1, {1}, utf8_to_wide_nul("ann"), utf8_to_wide_nul("Ann")};
  std::vector<platform::WebAuthnCoseParameter> parameters{{1, utf8_to_wide_nul("public-key"), -7}};
  platform::WebAuthnClientData client{1, "{}", utf8_to_wide_nul("SHA-256")};
  platform::WebAuthnMakeCredentialOptions options;
};

bool prompt_shown() { return !platform::gtk::current_fido_prompt().empty(); }

class FidoTable : public ::testing::Test {
 protected:
  std::shared_ptr<const platform::WebAuthnApi> api_ = gtk_platform().webauthn_api();

  // Runs make_credential on a worker while the loop runs; its status once it ends.
  platform::WebAuthnStatus make_on_worker(Request request, const std::function<void()>& meanwhile = {}) {
    std::atomic<bool> done = false;
    platform::WebAuthnStatus status = 0;
    std::thread worker([&] {
      platform::WebAuthnCredentialAttestation* out = nullptr;
      status = api_->make_credential(nullptr, request.rp, request.user, request.parameters, request.client,
                                     request.options, &out);
      if (out) api_->free_credential_attestation(out);
      done = true;
    });
    if (meanwhile) meanwhile();
    EXPECT_TRUE(pump_until(gtk_platform(), [&] { return done.load(); }));
    worker.join();
    return status;
  }
  std::string name_of(platform::WebAuthnStatus status) {
    return webauthn_error_to_dom_exception(*api_, status).name;
  }
};

TEST_F(FidoTable, LoadsOnceWithoutAPlatformAuthenticator) {
  ASSERT_NE(api_, nullptr);
  EXPECT_EQ(api_.get(), gtk_platform().webauthn_api().get());
  EXPECT_EQ(api_->api_version, 3u);
  EXPECT_FALSE(init_platform_authenticator_available(api_.get()));
  const auto first = webauthn_new_cancellation_id(api_.get());
  const auto second = webauthn_new_cancellation_id(api_.get());
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
}

TEST_F(FidoTable, WithoutAKeyItWaitsBehindThePromptUntilTheTimeOut) {
  if (!api_) GTEST_SKIP() << "no table";
  Request request;
  request.options.timeout_ms = 700;
  bool prompted = false;
  const auto status = make_on_worker(request, [&] {
    prompted = pump_until(gtk_platform(), [] {
      return platform::gtk::current_fido_prompt() == "example.com asks for your security key. Insert it.";
    });
  });
  EXPECT_TRUE(prompted);
  EXPECT_LT(status, 0);
  EXPECT_EQ(name_of(status), "NotAllowedError");
  EXPECT_TRUE(pump_until(gtk_platform(), [] { return !prompt_shown(); }));
}

TEST_F(FidoTable, ACancelEndsTheWaitAndAnEarlyCancelIsRemembered) {
  Request request;
  request.options.timeout_ms = 600000;
  request.options.cancellation_id = webauthn_new_cancellation_id(api_.get());
  const auto status = make_on_worker(request, [&] {
    ASSERT_TRUE(pump_until(gtk_platform(), [] { return prompt_shown(); }));
    api_->cancel_current_operation(*request.options.cancellation_id);
  });
  EXPECT_EQ(name_of(status), "NotAllowedError");

  // Cancelled before the worker reached the table: the operation ends as it begins.
  Request early;
  early.options.timeout_ms = 600000;
  early.options.cancellation_id = webauthn_new_cancellation_id(api_.get());
  api_->cancel_current_operation(*early.options.cancellation_id);
  EXPECT_EQ(name_of(make_on_worker(early)), "NotAllowedError");
}

TEST_F(FidoTable, PlatformAttachmentFailsAndErrorsAreNamed) {
  Request request;
  request.options.timeout_ms = 600000;
  request.options.authenticator_attachment = platform::kAttachmentPlatform;
  EXPECT_EQ(name_of(make_on_worker(request)), "NotAllowedError");
  EXPECT_FALSE(prompt_shown());
  // libfido2's codes as the table names them.
  const std::pair<int, const char*> codes[] = {
      {0x19, "InvalidStateError"},  // FIDO_ERR_CREDENTIAL_EXCLUDED
      {0x26, "NotSupportedError"},  // FIDO_ERR_UNSUPPORTED_ALGORITHM
      {0x28, "ConstraintError"},    // FIDO_ERR_KEY_STORE_FULL
      {0x2e, "NotAllowedError"},    // FIDO_ERR_NO_CREDENTIALS
      {0x31, "NotAllowedError"},    // FIDO_ERR_PIN_INVALID
      {-1, "UnknownError"},         // FIDO_ERR_TX
  };
  for (const auto& [code, name] : codes) {
    SCOPED_TRACE(code);
    EXPECT_EQ(wide_to_utf8(api_->get_error_name(-0x100000 + code)), name);
  }
}

// Fault: the PIN dialog waited for its answer without limit. Its question ends at the deadline
// and when the operation is cancelled, and the dialog closes.
TEST(FidoPromptDialogs, AQuestionEndsAtItsDeadlineAndOnCancel) {
  gtk_platform();  // GTK and its display
  platform::gtk::FidoPrompts prompts;
  platform::WebAuthnPromptTexts texts{"Clé de sécurité", "", "", "", "", "", "Annuler", "OK"};
  const auto ask = [&](platform::gtk::PromptLimit limit) {
    std::atomic<bool> done = false;
    std::optional<std::string> answer = "unset";
    std::thread worker([&] {
      answer = prompts.ask_pin(nullptr, texts, "Saisissez le code PIN pour example.com.", limit);
      done = true;
    });
    const bool shown = pump_until(gtk_platform(), [] {
      return platform::gtk::current_fido_prompt() == "Saisissez le code PIN pour example.com.";
    });
    EXPECT_TRUE(pump_until(gtk_platform(), [&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(pump_until(gtk_platform(), [] { return !prompt_shown(); })) << "the dialog closes";
    return std::make_pair(shown, answer);
  };
  const auto timed_out = ask({std::chrono::steady_clock::now() + std::chrono::milliseconds(600), [] { return false; }});
  EXPECT_TRUE(timed_out.first);
  EXPECT_EQ(timed_out.second, std::nullopt);

  std::atomic<bool> cancelled = false;
  std::thread cancel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    cancelled = true;
  });
  const auto ended = ask({std::chrono::steady_clock::now() + std::chrono::minutes(10), [&] { return cancelled.load(); }});
  cancel.join();
  EXPECT_EQ(ended.second, std::nullopt);
}

}  // namespace
}  // namespace kv
