// The passkey bridge in the real engine: a page's create() and get() travel from the page's
// world through the relay of the isolated world to the host, through the host's checks and the
// test authenticator, and the replies come back as credentials; a cross-origin frame's forged
// request never reaches the host, and the frame keeps the engine's own navigator.credentials.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../platform/gtk_test_support.h"
#include "../platform/local_http_server.h"
#include "platform/fake/fake_authenticator.h"
#include "webauthn/passkey_bridge_script.h"
#include "webauthn/passkey_operation.h"
#include "webauthn/passkey_reply.h"
#include "webauthn/request_checks.h"

namespace kv {
namespace {

using platform::testing::GtkEngineTest;
using platform::testing::HttpReply;
using platform::testing::HttpRequest;
using platform::testing::LocalHttpServer;

// Builds the top page with the server's port spliced into the frame's address. The frame's load
// event starts run(), so the forged message has been posted before the first real request.
// window.__result is assigned only at the end, whether run() succeeds or throws, which makes it
// the sign that the page is done.
std::string top_page(int port) {
  return R"HTML(<!doctype html><title>top</title><script>
window.__log = [];
window.addEventListener('message', function (e) {
  if (e.source === window && typeof e.data === 'string' && e.data.indexOf('{"k":"webauthn"') === 0) window.__log.push('page saw a bridge message');
  if (typeof e.data === 'string' && e.data.indexOf('frame:') === 0) window.__frame = e.data;
});
async function run() {
  try {
    const created = await navigator.credentials.create({ publicKey: {
      rp: { name: 'Example' }, user: { id: new Uint8Array([1, 2, 3]), name: 'ann', displayName: 'Ann' },
      challenge: new Uint8Array([9, 9, 9]).buffer, pubKeyCredParams: [{ type: 'public-key', alg: -7 }],
      authenticatorSelection: { residentKey: 'required' }, extensions: { credProps: true } } });
    const got = await navigator.credentials.get({ publicKey: { challenge: new Uint8Array([7]),
      allowCredentials: [{ type: 'public-key', id: created.rawId }] } });
    let refused = '';
    try { await navigator.credentials.get({ publicKey: { challenge: new Uint8Array([1]), rpId: 'example.com' } }); }
    catch (e) { refused = e.name + ': ' + e.message; }
    window.__result = {
      isCredential: created instanceof PublicKeyCredential,
      isAttestation: created.response instanceof AuthenticatorAttestationResponse,
      isAssertion: got.response instanceof AuthenticatorAssertionResponse,
      idLength: created.rawId.byteLength, sameId: got.id === created.id,
      algorithm: created.response.getPublicKeyAlgorithm(),
      keyLength: created.response.getPublicKey().byteLength,
      clientData: new TextDecoder().decode(created.response.clientDataJSON),
      credProps: created.getClientExtensionResults(),
      userHandle: Array.from(new Uint8Array(got.response.userHandle)),
      signature: got.response.signature.byteLength > 0,
      uv: await PublicKeyCredential.isUserVerifyingPlatformAuthenticatorAvailable(),
      refused: refused, log: window.__log };
  } catch (e) { window.__result = { error: String(e) }; }
}
</script><iframe src="http://localhost:)HTML" + std::to_string(port) + R"HTML(/frame" onload="run()"></iframe>)HTML";
}

// Posts a request shaped like the bridge's own, with id 99 so that it can be told apart at the
// host, then reports what the frame sees as navigator.credentials.
const char* kFramePage = R"(<!doctype html><script>
window.top.postMessage('{"k":"webauthn","op":"get","id":99,"options":{"challenge":"AA"}}', '*');
window.top.postMessage('frame:' + typeof navigator.credentials, '*');
</script>)";

// Holds what must outlive a single message: the authenticator with its credentials, so that get()
// finds what create() made, and the record of what reached the host.
class PasskeyBridgeEngine : public GtkEngineTest {
 protected:
  // Turns the asynchronous script call into a blocking one by running the loop until the callback
  // has stored its result. The callback writes to a local variable, so the wait must come before
  // the return. A failed script yields "error", which also ends the polling in the test.
  std::string run_json(platform::WebView& view, const std::string& script) {
    std::optional<Result<std::string>> result;
    view.run_script_json(script, [&](Result<std::string> r) { result = std::move(r); });
    EXPECT_TRUE(pump_until([&] { return result.has_value(); }));
    return result && result->ok() ? result->value() : "error";
  }

  // Must stay declared before api_, whose initializer builds the table from it.
  platform::fake::FakeAuthenticator authenticator_;
  std::shared_ptr<const platform::WebAuthnApi> api_ =
      std::make_shared<platform::WebAuthnApi>(authenticator_.table(3));
  std::vector<std::pair<std::string, std::string>> messages_;
  // Every request is checked against this one slot. The handler doesn't fill it itself, because
  // each job ends before the handler returns.
  std::optional<PendingPasskey> pending_;
};

TEST_F(PasskeyBridgeEngine, CreateAndGetReachTheHostAndTheRepliesReachThePage) {
  int port = 0;  // set before the first request arrives
  // The port is known only once the server exists, so the reply function captures the variable by
  // reference and reads it at request time.
  LocalHttpServer server([&](const HttpRequest& request) {
    HttpReply reply;
    reply.headers = {{"content-type", "text/html; charset=utf-8"}};
    reply.body = request.path == "/frame" ? std::string(kFramePage) : top_page(port);
    return reply;
  });
  port = server.port();

  // The handler needs the view, but the view is made from the options that hold the handler. The
  // pointer breaks this circle; it must be set before any message is handled.
  platform::WebView* view_ptr = nullptr;
  platform::WebViewOptions options;
  // The relay runs in the isolated world, where the host listens, while the bridge runs in the
  // page's world and replaces what the page calls. They talk through window messages.
  options.message_world = platform::MessageWorld::Isolated;
  options.startup_script = std::string(passkey_relay_script());
  options.page_world_script = passkey_bridge_script(false);
  options.handlers.on_message = [&](const std::string& source, const std::string& body) {
    messages_.emplace_back(source, body);
    PasskeyRequestContext context;
    context.tab_id = 1;
    // The address comes from the engine's report of the sender, not from the message body. It is
    // what the relying party ID and the origin in the client data are judged by.
    context.page_url = source;
    context.focused = true;
    context.pending = &pending_;
    context.table_present = true;
    PasskeyDecision decision = check_passkey_request(context, body);
    // Refusals and finished jobs go back the same way, each under its request id, so that the
    // reply can settle the matching call in the page.
    if (auto* refusal = std::get_if<PasskeyRefusal>(&decision)) {
      view_ptr->run_script(webauthn_reply_script(refusal->request_id, refusal->reply));
    } else if (auto* accepted = std::get_if<PasskeyAccepted>(&decision)) {
      PasskeyJob job;
      job.origin = accepted->origin;
      job.rp_id = accepted->rp_id;
      job.client_data_json = accepted->client_data_json;
      job.options = accepted->options;
      job.create = accepted->create;
      job.api = api_;
      // The job runs inside the handler and holds up the loop until it ends, which works here
      // because the test authenticator answers without any prompt.
      view_ptr->run_script(webauthn_reply_script(accepted->request_id, run_passkey_job(job)));
    }
  };
  // The top page comes from 127.0.0.1 and its frame from localhost: two origins.
  options.initial_url = "http://127.0.0.1:" + std::to_string(port) + "/";
  platform::WebView& view = make_view(std::move(options));
  view_ptr = &view;

  // Polls the page (each poll is one turn of the real loop) until its script is done.
  std::string polled = "null";
  // An unset __result would be undefined, which JSON can't express, so the script turns it into
  // null. The bound of 5,000 turns makes a page that never finishes fail instead of hang.
  for (int i = 0; i < 5000 && polled == "null"; ++i) polled = run_json(view, "window.__result || null");
  ASSERT_NE(polled, "null");
  const auto result = nlohmann::json::parse(run_json(view, "window.__result"));
  ASSERT_FALSE(result.contains("error")) << result.dump();
  EXPECT_TRUE(result["isCredential"].get<bool>());
  EXPECT_TRUE(result["isAttestation"].get<bool>());
  EXPECT_TRUE(result["isAssertion"].get<bool>());
  EXPECT_EQ(result["idLength"], 32);
  EXPECT_TRUE(result["sameId"].get<bool>());
  EXPECT_EQ(result["algorithm"], -7);
  // The length of an encoded P-256 key, matching algorithm -7 above.
  EXPECT_EQ(result["keyLength"], 91);
  // The whole text is compared, so the order of the members counts as well. The challenge bytes 9,
  // 9, 9 become CQkJ in base64url, and the origin carries the port but no trailing slash.
  EXPECT_EQ(result["clientData"], R"({"type":"webauthn.create","challenge":"CQkJ","origin":"http://127.0.0.1:)" +
                                      std::to_string(port) + R"(","crossOrigin":false})");
  // The page asked for credProps and required a resident key, hence rk is true.
  EXPECT_EQ(result["credProps"].dump(), R"({"credProps":{"rk":true}})");
  EXPECT_EQ(result["userHandle"].dump(), "[1,2,3]");
  EXPECT_TRUE(result["signature"].get<bool>());
  EXPECT_FALSE(result["uv"].get<bool>());
  EXPECT_EQ(result["refused"],
            "SecurityError: The relying party ID is not a registrable domain suffix of, nor equal to the current domain.");
  EXPECT_EQ(result["log"].dump(), "[]");  // the relay keeps the bridge's messages from the page

  // The host heard the page's three requests, each with the top document's address, and
  // nothing of the frame's forgery.
  ASSERT_EQ(messages_.size(), 3u);
  // The three are create(), get() and the get() for example.com, whose refusal is therefore made
  // by the host and not in the page.
  for (const auto& [source, body] : messages_) {
    EXPECT_EQ(source, "http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(body.find("\"id\":99"), std::string::npos) << body;
  }
  // This report also proves that the frame's script ran, so the missing id 99 above isn't due to a
  // frame that never loaded.
  EXPECT_EQ(run_json(view, "window.__frame || null"), "\"frame:undefined\"");
}

const char* kFloodPage = R"(<!doctype html><title>flood</title><script>
var big = '{"k":"webauthn","op":"get","id":1,"options":"' + 'x'.repeat(250000) + '"}';
var tooLong = '{"k":"webauthn","op":"get","id":1,"options":"' + 'x'.repeat(262100) + '"}';
function flood(times) {
  window.postMessage(tooLong, '*');
  for (var i = 0; i < times; i++) window.postMessage(big, '*');
  // Message events arrive in order: once this one is here, the relay has seen all of the flood.
  window.postMessage('flooded', '*');
}
window.addEventListener('message', function (e) { if (e.data === 'flooded') window.__flooded = (window.__flooded || 0) + 1; });
</script>)";

// Fault: the relay forwarded every message, so a flood grew the browser without bound.
TEST_F(PasskeyBridgeEngine, AFloodReachesTheHostOnlyAFewMessagesAtATime) {
  LocalHttpServer server([&](const HttpRequest&) {
    HttpReply reply;
    reply.headers = {{"content-type", "text/html; charset=utf-8"}};
    reply.body = kFloodPage;
    return reply;
  });
  std::vector<platform::MessageReceipt> receipts;
  std::vector<std::size_t> lengths;
  platform::WebViewOptions options;
  options.message_world = platform::MessageWorld::Isolated;
  options.startup_script = std::string(passkey_relay_script());
  options.page_world_script = passkey_bridge_script(false);
  // The host holds every receipt, as it does while a request waits in its queue.
  options.handlers.on_receipted_message = [&](const std::string&, const std::string& body,
                                              platform::MessageReceipt receipt) {
    lengths.push_back(body.size());
    receipts.push_back(std::move(receipt));
  };
  options.initial_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  platform::WebView& view = make_view(std::move(options));
  // Each poll is one turn of the real loop and a round trip to the page's process.
  const auto poll = [&](const std::string& script, const std::string& expected) {
    std::string polled;
    for (int i = 0; i < 5000 && polled != expected; ++i) polled = run_json(view, script);
    return polled == expected;
  };
  ASSERT_TRUE(poll("typeof flood", "\"function\""));

  // The poll that sees the flood done came back after the relay's posts, which therefore arrived.
  const auto flood_and_wait = [&](int times, int round) {
    view.run_script("flood(" + std::to_string(times) + ")");
    EXPECT_TRUE(poll("window.__flooded || 0", std::to_string(round)));
  };
  flood_and_wait(300, 1);
  EXPECT_EQ(lengths.size(), 4u) << "four on their way; the rest dropped";
  for (std::size_t length : lengths) EXPECT_EQ(length, 250047u) << "the over-long one never crossed";

  // Once the host lets go of them, the next ones come; again no more than four.
  receipts.clear();
  run_json(view, "0");
  flood_and_wait(300, 2);
  EXPECT_EQ(lengths.size(), 8u);
}

}  // namespace
}  // namespace kv
