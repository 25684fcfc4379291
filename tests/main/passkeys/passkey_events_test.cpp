// The host's side of passkeys over the in-memory platform and its test authenticator: the
// bridge in new tabs, refusals delivered to the asking tab, requests run on a worker, results
// for a closed tab or a changed origin, cancellation, and the one-at-a-time marker.
#include "main/passkeys/passkey_events.h"

#include <gtest/gtest.h>

#include <thread>

#include "../fake_browser.h"
#include "base/crypto/base64.h"
#include "main/loop/user_event_handler.h"
#include "main/passkeys/passkey_prompt_texts.h"
#include "main/tabs/tabs.h"

namespace kv {
namespace {

using platform::fake::FakeWebView;

// Sends passkey requests to a fake browser and checks the reply scripts, the pending marker and
// the calls that reach the fake authenticator. A request that passes the checks sets
// state().pending_passkey and runs on a worker; its result returns through the loop, clears the
// marker and becomes a script in the asking tab if that still shows the same origin. While the
// marker is set a second request is refused, so tests pump until idle before the next one. Tests
// that hold the authenticator wait for the held operation first, then cancel or release it, as
// pumping would not end otherwise.
const char* kOrigin = "https://www.example.com";
// A page of kOrigin. Requests carry the full page address, results just the origin.
const char* kPage = "https://www.example.com/login";

// The id is written as a bare JSON number and comes back as the first argument of the reply
// script, so id 4 is answered by __kvWebAuthn(4,...). The rp id is a parent domain of the page's
// host, which WebAuthn permits.
std::string create_message(uint64_t id) {
  return R"({"k":"webauthn","op":"create","id":)" + std::to_string(id) +
         R"(,"options":{"rp":{"id":"example.com"},"user":{"id":"dXNlcg"},"challenge":"AAEC","authenticatorSelection":{"residentKey":"required"}}})";
}
std::string get_message(uint64_t id) {
  return R"({"k":"webauthn","op":"get","id":)" + std::to_string(id) +
         R"(,"options":{"rpId":"example.com","challenge":"AAEC"}})";
}
// Carries the number of the request it is to end and no options of its own.
std::string cancel_message(uint64_t id) {
  return R"({"k":"webauthn","op":"cancel","id":)" + std::to_string(id) + "}";
}

class PasskeyEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_.started({kPage, "https://other.example.org/"});
    // A request is refused as not focused unless the window is in front and the asking tab is the
    // active one, so both are arranged here for tab 0.
    browser_.platform.window()->set_foreground(true);
    // A result is delivered by comparing its origin with the address the view reports. A view
    // without one would have its replies dropped.
    for (std::size_t i = 0; i < state().tabs.size(); ++i) view(i).set_current_url(state().tabs[i].url);
    state().active = 0;
  }
  // The starter is shared by the whole process. Resetting it here keeps a test that stops early
  // from leaving its own starter to the next.
  void TearDown() override { set_passkey_thread_starter(nullptr); }

  AppState& state() { return *browser_.state; }
  FakeWebView& view(std::size_t i) { return browser_.view(i); }
  platform::fake::FakeAuthenticator& authenticator() { return *browser_.platform.authenticator; }

  // The url is the address the message claims to come from and need not match what the view shows,
  // which lets a test send from an http page.
  void request(std::size_t tab, const std::string& message, const std::string& url = kPage) {
    handle_user_event(state(), WebAuthnRequest{state().tabs.at(tab).id, url, message, nullptr});
  }
  // Handles the events posted so far (web view callbacks, workers).
  void handle_posted() {
    browser_.platform.while_running = nullptr;
    browser_.loop->run(state());
  }
  // Handles posted events until the worker's result has cleared the pending marker.
  void pump_until_idle() {
    // One run of the loop handles what has been posted by then, and the worker may not be done
    // yet, so this repeats and yields in between. An operation that stays held and uncancelled
    // would keep it going forever.
    while (state().pending_passkey) {
      handle_posted();
      std::this_thread::yield();
    }
  }
  std::string last_script(std::size_t tab) {
    const auto& scripts = view(tab).scripts();
    // With no scripts it returns an empty string, so a failed expectation is reported instead of
    // back() being called on an empty list.
    return scripts.empty() ? std::string() : scripts.back();
  }
  std::vector<std::string> passkey_scripts(std::size_t tab) {
    std::vector<std::string> found;
    for (const auto& s : view(tab).scripts()) {
      // With a start position of 0, rfind can match at the beginning alone, so this is a prefix
      // test that leaves other scripts out.
      if (s.rfind("window.__kvWebAuthn&&", 0) == 0) found.push_back(s);
    }
    return found;
  }

  testing::FakeBrowser browser_;
};

TEST_F(PasskeyEvents, TabsGetTheBridgeInThePageWorldAndTheRelayBesideThePageHook) {
  const auto& options = view(0).options();
  ASSERT_TRUE(options.page_world_script.has_value());
  // The placeholder has been replaced by a real value; the next check makes sure that no copy of
  // it is left in the script.
  EXPECT_NE(options.page_world_script->find("var UV = false;"), std::string::npos);
  EXPECT_EQ(options.page_world_script->find("__UV__"), std::string::npos);
  // Messages to the host come from the isolated world, while the bridge runs in the page's own.
  // The relay script joins the two, and it compares a message's source with its own window.
  EXPECT_EQ(options.message_world, platform::MessageWorld::Isolated);
  EXPECT_NE(options.startup_script->find("e.source !== window"), std::string::npos);
  // The table is loaded once and the system asked once, however many tabs open.
  EXPECT_EQ(browser_.platform.webauthn_loads(), 1);
  EXPECT_EQ(authenticator().is_uvpaa_calls(), 1);
}

TEST(PasskeyTabs, NoBridgeWithoutATable) {
  testing::FakeBrowser browser;
  // Set before the browser starts, because the scripts are fixed in the options a tab's view is
  // created with.
  browser.platform.webauthn_absent = true;
  browser.started({kPage});
  const auto& options = browser.view(0).options();
  EXPECT_FALSE(options.page_world_script.has_value());
  EXPECT_EQ(options.startup_script->find("webauthn"), std::string::npos);
  // Without the bridge a passkey-looking message is an ordinary (oversized) page message.
  browser.view(0).fire_message(kPage, create_message(1));
  browser.platform.while_running = nullptr;
  browser.loop->run(*browser.state);
  EXPECT_TRUE(browser.view(0).scripts().empty());
}

TEST_F(PasskeyEvents, RefusalsGoToTheAskingTabAsReplyScripts) {
  // Puts the asking tab in the background while the window stays in front, the first of two ways
  // to lack focus. The second, below, is the active tab in a window that is not in front.
  state().active = 1;
  request(0, create_message(4));
  // The whole text can be compared because nlohmann::json writes object members in key order:
  // message, name, ok.
  EXPECT_EQ(last_script(0),
            R"(window.__kvWebAuthn&&window.__kvWebAuthn(4,{"message":"The document is not focused.","name":"NotAllowedError","ok":false}))");
  state().active = 0;
  browser_.platform.window()->set_foreground(false);
  request(0, create_message(5));
  EXPECT_NE(last_script(0).find("(5,{\"message\":\"The document is not focused."), std::string::npos);
  browser_.platform.window()->set_foreground(true);
  request(0, create_message(6), "http://www.example.com/");
  EXPECT_NE(last_script(0).find("This page cannot use passkeys."), std::string::npos);
  EXPECT_FALSE(state().pending_passkey.has_value());
  // All three refusals came before the authenticator was called, and tab 1 received none of them
  // although it was active for the first.
  EXPECT_TRUE(authenticator().make_calls().empty());
  EXPECT_TRUE(passkey_scripts(1).empty());
}

TEST_F(PasskeyEvents, CreateThenGetThroughTheWorker) {
  request(0, create_message(1));
  // The marker is set within the call that handles the request, before the worker's result can be
  // handled, since that has to come through the loop.
  ASSERT_TRUE(state().pending_passkey.has_value());
  EXPECT_EQ(state().pending_passkey->tab_id, state().tabs[0].id);
  EXPECT_EQ(state().pending_passkey->request_id, 1u);
  EXPECT_TRUE(state().pending_passkey->cancel_id.has_value());
  pump_until_idle();
  const std::string created = last_script(0);
  EXPECT_EQ(created.rfind(R"(window.__kvWebAuthn&&window.__kvWebAuthn(1,{"create":true,"cred":{)", 0), 0u)
      << created;
  // The member order of this JSON matters: the text is compared in encoded form, byte for byte.
  // The literal appears twice because the span needs both its start and its length.
  EXPECT_NE(created.find(R"("clientDataJSON":")" +
                         base64url_encode(std::span(reinterpret_cast<const uint8_t*>(
                             R"({"type":"webauthn.create","challenge":"AAEC","origin":"https://www.example.com","crossOrigin":false})"),
                             std::string_view(R"({"type":"webauthn.create","challenge":"AAEC","origin":"https://www.example.com","crossOrigin":false})").size()))),
            std::string::npos);
  const auto call = authenticator().make_calls().at(0);
  EXPECT_EQ(call.options.cancellation_id, std::optional<Guid>(Guid{1, 0x4b56, 0x1, {1, 2, 3, 4, 5, 6, 7, 8}}));

  request(0, get_message(2));
  pump_until_idle();
  EXPECT_EQ(last_script(0).rfind(R"(window.__kvWebAuthn&&window.__kvWebAuthn(2,{"create":false,"cred":{)", 0), 0u);
  EXPECT_EQ(authenticator().get_calls().size(), 1u);
}

// Fault: the security-key prompts named no site and spoke only English.
TEST_F(PasskeyEvents, ThePromptsNameTheSiteInTheInterfaceLanguage) {
  state().settings.ui_lang = "fr";
  request(0, create_message(1));
  pump_until_idle();
  const auto made = authenticator().make_calls().at(0).options.prompts;
  EXPECT_EQ(made.insert, "example.com demande votre clé de sécurité. Insérez-la.");
  EXPECT_EQ(made.touch, "example.com demande votre clé de sécurité. Touchez-la.");
  EXPECT_EQ(made.pin, "Saisissez le code PIN de votre clé de sécurité pour example.com.");
  EXPECT_EQ(made.cancel, "Annuler");
  // The language is changed between two requests of the same browser, so it must be read for each
  // request and not kept from the start.
  state().settings.ui_lang = "ja";
  request(0, get_message(2));
  pump_until_idle();
  EXPECT_EQ(authenticator().get_calls().at(0).options.prompts.account,
            "example.com にサインインするアカウントを選択してください。");

  // A language's base picks its catalog; a language without one gets English.
  EXPECT_EQ(passkey_prompt_texts({"pt-BR"}, "a.test").touch, "a.test pede sua chave de segurança. Toque nela.");
  // An unknown language, an empty one and an empty list all end at English.
  EXPECT_EQ(passkey_prompt_texts({"xx"}, "a.test").touch, "a.test asks for your security key. Touch it.");
  EXPECT_EQ(passkey_prompt_texts({""}, "a.test").title, "Security key");
  EXPECT_EQ(passkey_prompt_texts({}, "a.test").title, "Security key");
}

// Without an interface language of their own the pages follow the languages the engine gives
// them (the content language, else the system locale's), and so do the prompts.
TEST_F(PasskeyEvents, ThePromptsFollowTheLanguageThePagesShow) {
  struct Case {
    const char* ui_lang;
    const char* content_lang;
    const char* locale;
    const char* cancel;
  };
  // The locale does not step in for a set language without a catalog: "xx" with no content
  // language on an fr-FR system gives the English "Cancel", not "Annuler". With es-MX as the
  // content language the same "xx" gives "Cancelar".
  const Case cases[] = {
      {"", "", "fr-FR", "Annuler"},       // the system's language
      {"", "de-AT", "fr-FR", "Abbrechen"},  // the content language before the system's
      {"xx", "", "fr-FR", "Cancel"},        // a setting without a catalog: pages get it and English
      {"xx", "es-MX", "fr-FR", "Cancelar"},  // then the content language
      {"", "", "", "Cancel"},               // the C locale
      {"", "", "xx-YY", "Cancel"},          // no catalog at all
      {"it", "de", "fr-FR", "Annulla"},     // the setting first
  };
  uint64_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ui_lang) + "/" + c.content_lang + "/" + c.locale);
    state().settings.ui_lang = c.ui_lang;
    state().settings.content_lang = c.content_lang;
    browser_.platform.system().locale_tag = c.locale;
    request(0, create_message(id++));
    // Needed in each round: a request sent while the last one is pending would be refused and
    // reach no authenticator, and back() would read the previous round's prompts.
    pump_until_idle();
    EXPECT_EQ(authenticator().make_calls().back().options.prompts.cancel, c.cancel);
  }
}

TEST_F(PasskeyEvents, OneRequestAtATime) {
  // Held operations do not finish by themselves, which keeps the first request pending while the
  // others arrive.
  authenticator().hold_operations(true);
  request(0, create_message(1));
  (void)authenticator().wait_for_held_operation();
  request(0, get_message(2));
  EXPECT_EQ(last_script(0),
            R"(window.__kvWebAuthn&&window.__kvWebAuthn(2,{"message":"A request is already pending.","name":"OperationError","ok":false}))");
  // Focus comes first: the background tab hears about focus, not about the pending request.
  request(1, get_message(3), "https://other.example.org/");
  EXPECT_NE(last_script(1).find("The document is not focused."), std::string::npos);
  authenticator().hold_operations(false);
  pump_until_idle();
  request(0, get_message(4));
  EXPECT_TRUE(state().pending_passkey.has_value());
  // Lets the worker finish while the fixture still exists.
  pump_until_idle();
}

TEST_F(PasskeyEvents, CancelFromThePageReachesOnlyTheMatchingOperation) {
  authenticator().hold_operations(true);
  request(0, create_message(1));
  // Waits until the worker has reached the authenticator and gives the operation's cancellation
  // id, the value that cancelled() is compared with below.
  const auto id = authenticator().wait_for_held_operation();
  ASSERT_TRUE(id.has_value());
  // The number matches the pending request but the tab does not; the next line has it the other
  // way round. Request numbers are counted per page, so both must match.
  request(1, cancel_message(1), "https://other.example.org/");  // another tab
  request(0, cancel_message(9));                                 // another number
  EXPECT_TRUE(authenticator().cancelled().empty());
  const std::size_t before = view(0).scripts().size();
  request(0, cancel_message(1));
  EXPECT_EQ(authenticator().cancelled(), std::vector<Guid>{*id});
  EXPECT_EQ(view(0).scripts().size(), before);  // a cancel is never answered
  EXPECT_TRUE(state().pending_passkey.has_value());  // until the worker's result
  // The operation is still set to be held, so it is the cancellation that ends it and lets this
  // return.
  pump_until_idle();
  // The page gets the same error for its own cancel as for a timeout.
  EXPECT_NE(last_script(0).find(R"((1,{"message":"The operation either timed out or was not allowed.","name":"NotAllowedError","ok":false}))"),
            std::string::npos);
  authenticator().hold_operations(false);
}

TEST_F(PasskeyEvents, ClosingTheTabCancelsItsOperationAndFreesTheSlot) {
  authenticator().hold_operations(true);
  request(0, create_message(1));
  const auto id = authenticator().wait_for_held_operation();
  close_tab(state(), 0);
  EXPECT_EQ(authenticator().cancelled(), std::vector<Guid>{*id});
  pump_until_idle();  // the worker ends and its result is dropped
  authenticator().hold_operations(false);
  // With the first tab closed, the other one has moved to index 0 and must be active to pass the
  // focus check. It may use number 1 again, as the closed tab's request did.
  state().active = 0;
  request(0, R"({"k":"webauthn","op":"get","id":1,"options":{"challenge":""}})",
          "https://other.example.org/");
  EXPECT_TRUE(state().pending_passkey.has_value()) << last_script(0);
  pump_until_idle();
}

TEST_F(PasskeyEvents, ANewDocumentCancelsTheOperationAndItsResultIsDropped) {
  authenticator().hold_operations(true);
  request(0, create_message(1));
  const auto id = authenticator().wait_for_held_operation();
  view(0).set_current_url("https://elsewhere.example.net/");
  // The cancellation is set off by the posted event of the new document, so it is checked after
  // the loop has run. The view's address was changed first, so the late result also finds another
  // origin.
  view(0).fire_content_loading("https://elsewhere.example.net/");
  handle_posted();
  EXPECT_EQ(authenticator().cancelled(), std::vector<Guid>{*id});
  pump_until_idle();
  EXPECT_TRUE(passkey_scripts(0).empty());
  authenticator().hold_operations(false);
}

TEST_F(PasskeyEvents, ResultsForAClosedTabOrAnotherOriginAreDropped) {
  const uint64_t tab = state().tabs[0].id;
  const nlohmann::json reply = {{"ok", false}, {"name", "X"}, {"message", "m"}};
  // The marker and the results are made by hand, so no worker is involved and each mismatch can be
  // set up alone.
  state().pending_passkey = PendingPasskey{tab, 3, std::nullopt};
  // The host is the same, but another port makes another origin.
  view(0).set_current_url("https://www.example.com:8443/");
  handle_user_event(state(), WebAuthnResult{kOrigin, reply, tab, 3});
  EXPECT_FALSE(state().pending_passkey.has_value());  // cleared all the same
  EXPECT_TRUE(passkey_scripts(0).empty());

  view(0).set_current_url(std::nullopt);
  handle_user_event(state(), WebAuthnResult{kOrigin, reply, tab, 3});
  EXPECT_TRUE(passkey_scripts(0).empty());

  // A result that does not match leaves the marker alone.
  state().pending_passkey = PendingPasskey{tab, 4, std::nullopt};
  view(0).set_current_url("https://www.example.com/other");
  handle_user_event(state(), WebAuthnResult{kOrigin, reply, tab, 3});
  EXPECT_TRUE(state().pending_passkey.has_value());
  EXPECT_EQ(passkey_scripts(0).size(), 1u);  // same origin: delivered

  // Here the number matches and the tab does not, so the marker stays as well.
  handle_user_event(state(), WebAuthnResult{kOrigin, reply, 999, 4});
  EXPECT_TRUE(state().pending_passkey.has_value());
}

TEST_F(PasskeyEvents, AWorkerThatCannotStartFreesTheSlotAndAnswersUnknownError) {
  // Reports failure without running the function it is given, as when no thread can be created.
  // The reply is then there as soon as request() returns, with no loop run in between.
  set_passkey_thread_starter([](std::function<void()>) { return false; });
  request(0, create_message(1));
  EXPECT_FALSE(state().pending_passkey.has_value());
  EXPECT_EQ(last_script(0),
            R"(window.__kvWebAuthn&&window.__kvWebAuthn(1,{"message":"The request failed.","name":"UnknownError","ok":false}))");
  // Null brings back the ordinary starter, and the next request shows that the failed one left
  // nothing pending.
  set_passkey_thread_starter(nullptr);
  request(0, create_message(2));
  EXPECT_TRUE(state().pending_passkey.has_value());
  pump_until_idle();
}

// The page's relay counts a request in flight until the host has handled it.
TEST_F(PasskeyEvents, PasskeyMessagesFromThePageReachTheChecks) {
  view(0).fire_message(kPage, create_message(1));
  EXPECT_EQ(view(0).held_receipts(), 1u) << "held while the request waits in the queue";
  handle_posted();
  // The receipt is given back once the host has handled the message, which does not wait for the
  // worker; the reply is pumped for afterwards.
  EXPECT_EQ(view(0).held_receipts(), 0u);
  pump_until_idle();
  EXPECT_EQ(passkey_scripts(0).size(), 1u);
}

}  // namespace
}  // namespace kv
