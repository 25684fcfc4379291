// The host's checks of a passkey request: their order, their exact refusals, the secure-origin
// and relying-party rules, strict Base64url and the client data text.
#include "webauthn/request_checks.h"

#include <gtest/gtest.h>

#include "webauthn/client_data.h"
#include "webauthn/passkey_origin.h"

namespace kv {
namespace {

const std::string kUserId = "dXNlcg";  // "user"

// extra_options is pasted as raw JSON after the challenge, inside "options", so it must begin with
// a comma and leave the closing braces to this function. The default id 7 is the number the
// acceptance test expects back.
std::string create_message(const std::string& extra_options = "", uint64_t id = 7) {
  return R"({"k":"webauthn","op":"create","id":)" + std::to_string(id) +
         R"(,"options":{"user":{"id":")" + kUserId + R"("},"challenge":"AAEC")" + extra_options + "}}";
}

// The context points at the pending member of the same object, so a test can set pending after
// construction and the check sees it. For the same reason a Checked must not be copied or moved:
// the copy's context would still point into the old object.
struct Checked {
  std::optional<PendingPasskey> pending;
  PasskeyRequestContext context;
  // The defaults describe a page whose requests pass: secure, focused, nothing pending, table
  // present. A test then spoils just the condition it is about. Tab 3 is the number the cancel
  // cases match against.
  Checked(std::string_view url = "https://www.example.com/login") {
    context.tab_id = 3;
    context.page_url = url;
    context.focused = true;
    context.pending = &pending;
    context.table_present = true;
  }
  PasskeyDecision run(std::string_view message) const { return check_passkey_request(context, message); }
};

// Any other outcome gives a fixed text instead of an exception, so a failed comparison shows
// plainly that nothing was refused.
std::string refusal_text(const PasskeyDecision& decision) {
  const auto* refusal = std::get_if<PasskeyRefusal>(&decision);
  if (!refusal) return "(no refusal)";
  return refusal->reply.dump();
}

TEST(RequestChecks, RefusalsInOrderWithTheirExactTexts) {
  struct Case {
    const char* why;
    std::string message;
    std::string url;
    bool focused;
    bool pending;
    std::string reply;
  };
  const std::string focus = R"({"message":"The document is not focused.","name":"NotAllowedError","ok":false})";
  const std::string busy = R"({"message":"A request is already pending.","name":"OperationError","ok":false})";
  // Rows that break two rules at once prove the order. The first is unfocused and has a request
  // pending, yet gets the focus text; the third has an unknown operation on an ftp page, yet gets
  // the operation text. The last row has an empty but valid challenge, so the check gets as far as
  // the user id.
  const Case cases[] = {
      {"background tab, even with a request pending", create_message(), "https://example.com/", false,
       true, focus},
      {"pending in any tab", create_message(), "https://example.com/", true, true, busy},
      {"unknown operation, checked before the origin", R"({"k":"webauthn","op":"sign","id":1})",
       "ftp://example.com/", true, false,
       R"({"message":"The operation is not supported.","name":"NotSupportedError","ok":false})"},
      {"no operation", R"({"k":"webauthn","id":1})", "https://example.com/", true, false,
       R"({"message":"The operation is not supported.","name":"NotSupportedError","ok":false})"},
      {"insecure page", create_message(), "http://example.com/", true, false,
       R"({"message":"This page cannot use passkeys.","name":"SecurityError","ok":false})"},
      {"foreign relying party", create_message(R"(,"rp":{"id":"other.org"})"), "https://example.com/",
       true, false,
       R"({"message":"The relying party ID is not a registrable domain suffix of, nor equal to the current domain.","name":"SecurityError","ok":false})"},
      {"no challenge", R"({"k":"webauthn","op":"get","id":1,"options":{}})", "https://example.com/",
       true, false, R"({"message":"The challenge is missing.","name":"TypeError","ok":false})"},
      {"options not an object", R"({"k":"webauthn","op":"get","id":1,"options":[1]})",
       "https://example.com/", true, false,
       R"({"message":"The challenge is missing.","name":"TypeError","ok":false})"},
      {"no user id", R"({"k":"webauthn","op":"create","id":1,"options":{"challenge":""}})",
       "https://example.com/", true, false,
       R"({"message":"The user ID must be between 1 and 64 bytes.","name":"TypeError","ok":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Checked checked(c.url);
    checked.context.focused = c.focused;
    // The pending request belongs to tab 9 while the page is in tab 3, so one request blocks the
    // other tabs too.
    if (c.pending) checked.pending = PendingPasskey{9, 1, std::nullopt};
    EXPECT_EQ(refusal_text(checked.run(c.message)), c.reply);
  }
}

TEST(RequestChecks, RequestNumberFromTheMessageOrZero) {
  // The unknown operation forces a refusal, which carries the number read. The full unsigned
  // 64-bit range survives; negative numbers, fractions, texts and a message that is not an object
  // give 0. The last row also shows that valid JSON of the wrong shape is refused, not ignored.
  const std::pair<std::string, uint64_t> cases[] = {
      {R"({"k":"webauthn","op":"x","id":18446744073709551615})", UINT64_MAX},
      {R"({"k":"webauthn","op":"x","id":-1})", 0},
      {R"({"k":"webauthn","op":"x","id":1.5})", 0},
      {R"({"k":"webauthn","op":"x","id":"4"})", 0},
      {R"([1,2])", 0},
  };
  for (const auto& [message, id] : cases) {
    SCOPED_TRACE(message);
    const auto decision = Checked().run(message);
    // std::get throws on the wrong alternative, so the kind of decision is settled first.
    ASSERT_TRUE(std::holds_alternative<PasskeyRefusal>(decision));
    EXPECT_EQ(std::get<PasskeyRefusal>(decision).request_id, id);
  }
}

TEST(RequestChecks, InvalidJsonGetsNoReply) {
  EXPECT_TRUE(std::holds_alternative<PasskeyIgnore>(Checked().run(R"({"k":"webauthn",)")));
  // The byte 0xff cannot occur in UTF-8, so the parser rejects the message although its structure
  // is complete. An ordinary literal is needed because a raw string would keep the escape as four
  // characters.
  EXPECT_TRUE(std::holds_alternative<PasskeyIgnore>(Checked().run("{\"k\":\"webauthn\",\"x\":\"\xff\"}")));
}

TEST(RequestChecks, CancelOnlyForTheMatchingTabRequestAndId) {
  const Guid id{5, 6, 7, {}};
  struct Case {
    const char* why;
    std::optional<PendingPasskey> pending;
    bool table;
    bool cancels;
  };
  // The page is tab 3 and the message names request 7. The first row matches fully, and each later
  // row spoils one condition. A cancel that does not match is dropped silently instead of being
  // answered with an error.
  const Case cases[] = {
      {"matching", PendingPasskey{3, 7, id}, true, true},
      {"another tab's request", PendingPasskey{4, 7, id}, true, false},
      {"another number", PendingPasskey{3, 8, id}, true, false},
      {"no cancellation id", PendingPasskey{3, 7, std::nullopt}, true, false},
      {"no table", PendingPasskey{3, 7, id}, false, false},
      {"nothing pending", std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Checked checked;
    checked.pending = c.pending;
    checked.context.table_present = c.table;
    checked.context.focused = false;  // a cancel is never refused, even from a background tab
    const auto decision = checked.run(R"({"k":"webauthn","op":"cancel","id":7})");
    if (c.cancels) {
      ASSERT_TRUE(std::holds_alternative<PasskeyCancel>(decision));
      // The message carries just the request number; the cancellation id must be the one stored
      // with the pending request.
      EXPECT_EQ(std::get<PasskeyCancel>(decision).cancel_id, id);
    } else {
      EXPECT_TRUE(std::holds_alternative<PasskeyIgnore>(decision));
    }
  }
}

TEST(RequestChecks, ChallengeAndUserIdAreStrictBase64url) {
  struct Case {
    const char* options;
    bool accepted;
  };
  // A valid user id in each message leaves the challenge alone to decide the outcome.
  const std::string user = R"("user":{"id":")" + kUserId + R"("})";
  // "AAE" holds 18 bits: the bytes 0 and 1 plus two spare bits that are zero. "AAF" differs just
  // in setting a spare bit, so a lenient decoder would read the same two bytes; the strict one
  // refuses it. An empty challenge is accepted, being a text that decodes to no bytes.
  const Case cases[] = {
      {R"("challenge":"")", true},
      {R"("challenge":"AAE")", true},
      {R"("challenge":"AAE=")", false},  // padding
      {R"("challenge":"AA+B")", false},  // standard alphabet
      {R"("challenge":"AA/B")", false},
      {R"("challenge":"AAF")", false},  // leftover bits
      {R"("challenge":"A")", false},    // one character over
      {R"("challenge":5)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string message =
        R"({"k":"webauthn","op":"create","id":1,"options":{)" + user + "," + c.options + "}}";
    const auto decision = Checked().run(message);
    EXPECT_EQ(std::holds_alternative<PasskeyAccepted>(decision), c.accepted) << refusal_text(decision);
  }
  // 86 characters carry 516 bits, which is 64 bytes and 4 spare bits; 87 carry 522, which is 65
  // bytes and 2 spare bits. The spare bits are zero in both, so both are well-formed and the
  // length limit alone separates them.
  const std::string b64_64 = std::string(85, 'A') + "A";   // 64 bytes
  const std::string b64_65 = std::string(86, 'A') + "A";   // 65 bytes (87 characters)
  // The third entry spells out std::string because the elements of a braced list must share one
  // type. It decodes to zero bytes, below the minimum of 1.
  for (const auto& [id, accepted] : {std::pair{b64_64, true}, std::pair{b64_65, false},
                                     std::pair{std::string(""), false}}) {
    SCOPED_TRACE(id.size());
    const std::string message = R"({"k":"webauthn","op":"create","id":1,"options":{"user":{"id":")" +
                                id + R"("},"challenge":""}})";
    EXPECT_EQ(std::holds_alternative<PasskeyAccepted>(Checked().run(message)), accepted);
  }
}

TEST(RequestChecks, AcceptedRequestCarriesOriginRelyingPartyAndClientData) {
  // The origin is lower-cased, keeps the port and the host's trailing dot, and loses path, query
  // and fragment. The relying party id is lower-cased too but loses its trailing dots, and it
  // still matches the host despite the dot there.
  Checked checked("https://Login.Example.com.:8443/a?b#c");
  const auto decision = checked.run(create_message(R"(,"rp":{"id":"EXAMPLE.com..","name":"E"})"));
  ASSERT_TRUE(std::holds_alternative<PasskeyAccepted>(decision)) << refusal_text(decision);
  const auto& accepted = std::get<PasskeyAccepted>(decision);
  EXPECT_EQ(accepted.request_id, 7u);
  EXPECT_TRUE(accepted.create);
  EXPECT_EQ(accepted.origin, "https://login.example.com.:8443");
  EXPECT_EQ(accepted.rp_id, "example.com");
  EXPECT_EQ(accepted.client_data_json,
            R"({"type":"webauthn.create","challenge":"AAEC","origin":"https://login.example.com.:8443","crossOrigin":false})");
  // The page's options travel on with the accepted request, so the later steps can read fields
  // that were not checked here.
  EXPECT_EQ(accepted.options["rp"]["name"], "E");
}

TEST(ClientData, ExactBytesWithJsonEscapes) {
  // The 16 bits split into 62, 63 and 60, giving "-", "_" and "8". These bytes hit both characters
  // in which the URL alphabet differs from the standard one, and the missing "=" shows that no
  // padding is written.
  const uint8_t challenge[] = {0xfb, 0xff};
  EXPECT_EQ(build_client_data_json(false, challenge, "https://a.example"),
            R"({"type":"webauthn.get","challenge":"-_8","origin":"https://a.example","crossOrigin":false})");
  // The origin here contains a quote and a backslash, and both must come out escaped or the text
  // would not be valid JSON. An empty challenge still gives its key, with an empty text.
  EXPECT_EQ(build_client_data_json(true, {}, "http://x\"y\\"),
            R"({"type":"webauthn.create","challenge":"","origin":"http://x\"y\\","crossOrigin":false})");
}

TEST(PasskeyOrigin, SecureOrigins) {
  struct Case {
    const char* url;
    const char* origin;  // null: refused
  };
  const Case cases[] = {
      {"https://example.com/x", "https://example.com"},
      {"https://example.com:443/", "https://example.com"},
      {"https://example.com:444/", "https://example.com:444"},
      {"http://localhost:8080/", "http://localhost:8080"},
      {"http://app.localhost/", "http://app.localhost"},
      {"http://127.0.0.1:9/", "http://127.0.0.1:9"},
      {"http://[::1]/", "http://[::1]"},
      {"http://LOCALHOST./", "http://localhost."},
      {"http://127.0.0.2/", nullptr},
      {"http://example.com/", nullptr},
      {"http://localhost.example/", nullptr},
      {"ftp://example.com/", nullptr},
      {"file:///tmp/a", nullptr},
      {"data:text/html,x", nullptr},
      {"not a url", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto origin = passkey_origin_of_url(c.url);
    if (!c.origin) {
      EXPECT_FALSE(origin.has_value());
      // A refused address has no origin to compare, and dereferencing the empty optional below
      // would be undefined.
      continue;
    }
    ASSERT_TRUE(origin.has_value());
    EXPECT_EQ(origin->origin, c.origin);
  }
  // The host, used for the relying party rule, loses its trailing dots, whereas the origin text
  // keeps one, as in the LOCALHOST row.
  EXPECT_EQ(passkey_origin_of_url("https://WWW.Example.COM../")->host, "www.example.com");
}

TEST(PasskeyOrigin, RelyingPartyIds) {
  struct Case {
    const char* host;
    const char* options;  // JSON of the get options
    const char* rp_id;    // null: refused
  };
  // An id is accepted when it equals the host, or when it is a parent domain cut at a dot that is
  // not itself a public suffix. Equality is enough on its own: github.io is refused for
  // me.github.io but accepted for the host github.io. IP addresses have no parent domains, so
  // "0.1" fails for 192.168.0.1. An empty text is refused, while a value that is not a text counts
  // as absent and gives the host.
  const Case cases[] = {
      {"login.example.com", R"({})", "login.example.com"},
      {"login.example.com", R"({"rpId":"example.com"})", "example.com"},
      {"login.example.com", R"({"rpId":"ExAmPlE.CoM..."})", "example.com"},
      {"login.example.com", R"({"rpId":"login.example.com"})", "login.example.com"},
      {"login.example.com", R"({"rpId":"com"})", nullptr},  // a public suffix
      {"www.example.co.uk", R"({"rpId":"co.uk"})", nullptr},
      {"www.example.co.uk", R"({"rpId":"example.co.uk"})", "example.co.uk"},
      {"login.example.com", R"({"rpId":"other.com"})", nullptr},
      {"login.example.com", R"({"rpId":"ample.com"})", nullptr},  // not on a label boundary
      {"me.github.io", R"({"rpId":"github.io"})", nullptr},  // private section
      {"github.io", R"({"rpId":"github.io"})", "github.io"},  // equal to the host
      {"login.example.com", R"({"rpId":""})", nullptr},
      {"login.example.com", R"({"rpId":"..."})", nullptr},
      {"login.example.com", R"({"rpId":5})", "login.example.com"},  // not a text: the host
      {"login.example.com", R"({"rpId":{}})", "login.example.com"},
      {"192.168.0.1", R"({"rpId":"192.168.0.1"})", "192.168.0.1"},
      {"192.168.0.1", R"({"rpId":"0.1"})", nullptr},
      {"[::1]", R"({"rpId":"[::1]"})", "[::1]"},
      {"[::1]", R"({"rpId":"1]"})", nullptr},
      {"a.b.zz", R"({"rpId":"b.zz"})", "b.zz"},  // an unlisted last label is a suffix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.options);
    // false selects the get form, where the id is read from "rpId".
    const auto id = passkey_relying_party_id(nlohmann::json::parse(c.options), false, c.host);
    if (!c.rp_id) {
      // The streamed value is evaluated only when the expectation fails, which is when id holds
      // one, so the dereference does not touch an empty optional.
      EXPECT_FALSE(id.has_value()) << *id;
    } else {
      ASSERT_TRUE(id.has_value());
      EXPECT_EQ(*id, c.rp_id);
    }
  }
  // A create reads "/rp/id"; "rpId" means nothing there.
  EXPECT_EQ(passkey_relying_party_id(nlohmann::json::parse(R"({"rpId":"x.com","rp":{"id":"example.com"}})"),
                                     true, "a.example.com"),
            "example.com");
  // With no "rp" object the create falls back to the full host; had "rpId" been read, the result
  // would be example.com.
  EXPECT_EQ(passkey_relying_party_id(nlohmann::json::parse(R"({"rpId":"example.com"})"), true,
                                     "a.example.com"),
            "a.example.com");
}

}  // namespace
}  // namespace kv
