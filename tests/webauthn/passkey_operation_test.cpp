// Passkey operations against the test authenticator: the structures the table receives, the
// replies byte for byte, the result versions, and the error mapping.
#include "webauthn/passkey_operation.h"

#include <gtest/gtest.h>

#include "base/crypto/base64.h"
#include "platform/fake/fake_authenticator.h"
#include "webauthn/credential_public_key.h"
#include "webauthn/error_mapping.h"
#include "webauthn/webauthn_table.h"

namespace kv {
namespace {

using nlohmann::json;
using platform::fake::FakeAuthenticator;

// The fixture hands this text to the job unchanged, for gets as well as creates. The tests expect
// the same bytes back, as the json given to the table and Base64url encoded in the reply.
const char* kClientData = R"({"type":"webauthn.create","challenge":"AA","origin":"https://example.com","crossOrigin":false})";

// Views the characters as bytes without copying them, because the encoder takes a span of uint8_t.
std::string b64(std::string_view text) {
  return base64url_encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Couples one fake authenticator with the function table made from it. The authenticator is
// declared first because members are built in declaration order and the constructor calls table()
// on it. Settings changed on the authenticator later still affect the jobs run through api.
struct Operation {
  FakeAuthenticator authenticator;
  std::shared_ptr<const WebAuthnApi> api;
  // The table version steers which options structure is sent: in these tests table 2 leads to
  // options version 3, while tables 3 and 4 lead to version 4.
  explicit Operation(uint32_t version = 4)
      : api(std::make_shared<WebAuthnApi>(authenticator.table(version))) {}

  // Builds a job that would succeed, so each test changes just what it is about. The cancel id is
  // a fixed, recognisable value that the create test looks for in the options the table received.
  // The job shares ownership of the table through the shared_ptr.
  PasskeyJob job(bool create, json options) const {
    PasskeyJob job;
    job.cancel_id = Guid{1, 2, 3, {}};
    job.origin = "https://example.com";
    job.rp_id = "example.com";
    job.client_data_json = kClientData;
    job.options = std::move(options);
    job.create = create;
    job.api = api;
    return job;
  }
  // Runs the job directly, without a thread or a queue, so the recorded calls can be read as soon
  // as the reply is back.
  json create(json options) const { return run_passkey_job(job(true, std::move(options))); }
  json get(json options) const { return run_passkey_job(job(false, std::move(options))); }
};

// Returns a fresh object on each call, which the tests then edit freely. The user id is Base64url
// for the four bytes "user", and -7 is the COSE number of ES256.
json create_options() {
  return json::parse(R"({"rp":{"id":"example.com","name":"Example"},
    "user":{"id":"dXNlcg","name":"ann","displayName":"Ann"},"challenge":"AA",
    "pubKeyCredParams":[{"type":"public-key","alg":-7}],"authenticatorSelection":{"residentKey":"required"},
    "extensions":{"credProps":true}})");
}

// Text that is not valid UTF-16 becomes "?", so a comparison fails with a readable difference
// instead of an exception from an empty optional.
std::string text_of(const platform::WideText& wide) { return wide_to_utf8(wide).value_or("?"); }

TEST(PasskeyOperation, CreateMapsTheOptionsAndRepliesWithTheCredential) {
  // Table version 3 is the lowest one that passes on the resident key preference; the next test
  // covers version 2.
  Operation op(3);
  json options = create_options();
  options["timeout"] = 20000;
  options["attestation"] = "indirect";
  // "AQI" decodes to the two bytes 1 and 2. The list must arrive with its transport names turned
  // into flag bits.
  options["excludeCredentials"] = json::parse(R"([{"type":"public-key","id":"AQI","transports":["usb"]}])");
  // This replaces the whole selection object, so the "required" resident key from create_options()
  // is gone. "preferred" must set the preference flag and leave the requirement flag false.
  options["authenticatorSelection"] = json::parse(R"({"residentKey":"preferred","userVerification":"required"})");
  const json reply = op.create(options);
  // The check has to stop the test here: reply is const, and reading a key that a const json
  // object lacks is undefined behaviour. A failure reply has no "cred".
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();

  // Kept in a local because call below refers into it.
  const auto calls = op.authenticator.make_calls();
  ASSERT_EQ(calls.size(), 1u);
  const auto& call = calls[0];
  EXPECT_EQ(text_of(call.rp.id), "example.com");
  EXPECT_EQ(text_of(call.rp.name), "Example");
  EXPECT_EQ(call.user.id, (std::vector<uint8_t>{'u', 's', 'e', 'r'}));
  EXPECT_EQ(text_of(call.user.name), "ann");
  EXPECT_EQ(text_of(call.user.display_name), "Ann");
  ASSERT_EQ(call.parameters.size(), 1u);
  EXPECT_EQ(call.parameters[0].alg, -7);
  EXPECT_EQ(text_of(call.parameters[0].credential_type), "public-key");
  EXPECT_EQ(call.client_data.json, kClientData);
  EXPECT_EQ(text_of(call.client_data.hash_alg_id), "SHA-256");
  EXPECT_EQ(call.options.version, 4u);
  // 20000 passes through unchanged, unlike the 1 in the get test, which is raised to 15000, and
  // the missing value in the next test, which becomes 300000.
  EXPECT_EQ(call.options.timeout_ms, 20000u);
  EXPECT_EQ(call.options.attestation, platform::kAttestationIndirect);
  EXPECT_EQ(call.options.user_verification, platform::kUserVerificationRequired);
  EXPECT_FALSE(call.options.require_resident_key);
  EXPECT_TRUE(call.options.prefer_resident_key);
  EXPECT_EQ(call.options.cancellation_id, (Guid{1, 2, 3, {}}));
  ASSERT_TRUE(call.options.exclude_list.has_value());
  EXPECT_EQ(call.options.exclude_list->at(0).transports, platform::kTransportUsb);

  const json& cred = reply["cred"];
  const auto stored = op.authenticator.credentials().at(0);
  EXPECT_EQ(cred["id"], base64url_encode(stored.id));
  EXPECT_EQ(cred["authenticatorAttachment"], "cross-platform");
  // rk is true although the requirement sent was false, so here it is not a copy of the request,
  // as it is for a version 3 result.
  EXPECT_EQ(cred["clientExtensionResults"].dump(), R"({"credProps":{"rk":true}})");
  const json& response = cred["response"];
  EXPECT_EQ(response["clientDataJSON"], b64(kClientData));
  EXPECT_EQ(response["publicKey"], base64url_encode(FakeAuthenticator::public_key_der(stored)));
  EXPECT_EQ(response["publicKeyAlgorithm"], -7);
  EXPECT_EQ(response["transports"].dump(), R"(["usb"])");
  EXPECT_TRUE(reply["create"].get<bool>());
  // Keys in byte order, compact.
  const std::string text = reply.dump();
  // The credential id and the attestation differ from the fixed text, so the reply is checked in
  // pieces around them. rfind with position 0 can match at the start only, which makes it a prefix
  // test.
  EXPECT_EQ(text.rfind(R"({"create":true,"cred":{"authenticatorAttachment":"cross-platform","clientExtensionResults":{"credProps":{"rk":true}},"id":")", 0), 0u) << text;
  EXPECT_NE(text.find(R"("response":{"attestationObject":")"), std::string::npos);
  // The ending also pins what is absent: a key sorting after "response", such as "type", would
  // appear between the two closing braces and "ok" and break the match.
  EXPECT_TRUE(text.ends_with(R"("publicKeyAlgorithm":-7,"transports":["usb"]}},"ok":true})")) << text;
}

TEST(PasskeyOperation, CreateDefaultsAndOlderVersions) {
  Operation op(2);
  // The first number is the version of the creation result and the second that of the assertion,
  // so this create sees a version 3 result.
  op.authenticator.set_versions(3, 5);
  // Three transports at once show two rules. The reply lists them in its own fixed order, usb,
  // hybrid, internal, and the internal bit alone decides for "platform" even with usb and hybrid
  // set.
  op.authenticator.set_used_transport(platform::kTransportUsb | platform::kTransportInternal |
                                      platform::kTransportHybrid);
  json options = create_options();
  options.erase("pubKeyCredParams");
  options["rp"].erase("name");
  // The two settings contradict each other on purpose: when residentKey is a text it wins, and
  // requireResidentKey is not consulted.
  options["authenticatorSelection"] = json::parse(R"({"requireResidentKey":true,"residentKey":"preferred"})");
  const json reply = op.create(options);
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  const auto call = op.authenticator.make_calls().at(0);
  EXPECT_EQ(call.options.version, 3u);
  EXPECT_FALSE(call.options.prefer_resident_key);  // only from version 3 of the table
  // With no name given, the relying party id stands in for it.
  EXPECT_EQ(text_of(call.rp.name), "example.com");
  // Without pubKeyCredParams the job supplies two algorithms itself; the second is -257, the COSE
  // number of RS256.
  ASSERT_EQ(call.parameters.size(), 2u);
  EXPECT_EQ(call.parameters[1].alg, -257);
  EXPECT_EQ(call.options.timeout_ms, 300000u);
  EXPECT_FALSE(call.options.exclude_list.has_value());
  // Version 3: rk repeats the requirement sent (false here, since "preferred" is a text).
  EXPECT_EQ(reply["cred"]["clientExtensionResults"].dump(), R"({"credProps":{"rk":false}})");
  EXPECT_EQ(reply["cred"]["authenticatorAttachment"], "platform");
  EXPECT_EQ(reply["cred"]["response"]["transports"].dump(), R"(["usb","hybrid","internal"])");
}

TEST(PasskeyOperation, CreateWithoutUsableKey) {
  {
    SCOPED_TRACE("no attested credential data: null and -7");
    Operation op;
    // With no key in the authenticator data there is nothing to read an algorithm from, so the
    // reply falls back to -7.
    op.authenticator.omit_attested_data(true);
    const json reply = op.create(create_options());
    EXPECT_TRUE(reply["cred"]["response"]["publicKey"].is_null());
    EXPECT_EQ(reply["cred"]["response"]["publicKeyAlgorithm"], -7);
  }
  {
    // The key's own algorithm is reported even when its kind is not encoded.
    SCOPED_TRACE("ES384 reports -35, not -7");
    Operation op;
    json options = create_options();
    // ES384 is the sole algorithm offered, so the fake has to create a key of that kind.
    options["pubKeyCredParams"] = json::parse(R"([{"type":"public-key","alg":-35}])");
    const json reply = op.create(options);
    EXPECT_TRUE(reply["cred"]["response"]["publicKey"].is_null());
    EXPECT_EQ(reply["cred"]["response"]["publicKeyAlgorithm"], -35);
  }
  {
    SCOPED_TRACE("no credProps asked: an empty object; attachment null without a transport");
    Operation op;
    op.authenticator.set_used_transport(0);
    json options = create_options();
    // Only the boolean true asks for credProps; a text such as "yes" counts as not asked.
    options["extensions"]["credProps"] = "yes";
    const json reply = op.create(options);
    EXPECT_EQ(reply["cred"]["clientExtensionResults"].dump(), "{}");
    EXPECT_TRUE(reply["cred"]["authenticatorAttachment"].is_null());
    EXPECT_EQ(reply["cred"]["response"]["transports"].dump(), "[]");
  }
}

TEST(PasskeyOperation, GetRepliesWithTheAssertion) {
  Operation op;
  // The get needs a stored credential, so one is created first. If that failed, at(0) on the next
  // line would throw.
  ASSERT_TRUE(op.create(create_options())["ok"].get<bool>());
  const auto stored = op.authenticator.credentials().at(0);
  json options = json::parse(R"({"challenge":"AA","userVerification":"discouraged","timeout":1})");
  // json::array keeps the outer braces a list; the inner pairs of texts become one object. Plain
  // braces leave that choice to the library's guess.
  options["allowCredentials"] = json::array({{{"type", "public-key"}, {"id", base64url_encode(stored.id)}}});
  const json reply = op.get(options);
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  const auto call = op.authenticator.get_calls().at(0);
  EXPECT_EQ(call.options.version, 4u);
  // The requested 1 ms is raised to the lower limit of 15 seconds.
  EXPECT_EQ(call.options.timeout_ms, 15000u);
  EXPECT_EQ(call.options.user_verification, platform::kUserVerificationDiscouraged);
  ASSERT_TRUE(call.options.allow_list.has_value());
  EXPECT_EQ(text_of(call.rp_id), "example.com");
  EXPECT_FALSE(reply["create"].get<bool>());
  const json& cred = reply["cred"];
  EXPECT_EQ(cred["id"], base64url_encode(stored.id));
  // The user id comes back because create_options() requires a resident key; the next test shows
  // null for a credential that is not resident.
  EXPECT_EQ(cred["response"]["userHandle"], base64url_encode(std::vector<uint8_t>{'u', 's', 'e', 'r'}));
  EXPECT_EQ(cred["response"]["clientDataJSON"], b64(kClientData));
  EXPECT_EQ(cred["clientExtensionResults"].dump(), "{}");
  const std::string text = reply.dump();
  EXPECT_EQ(text.rfind(R"({"create":false,"cred":{"authenticatorAttachment":"cross-platform","clientExtensionResults":{},"id":")", 0), 0u) << text;
}

TEST(PasskeyOperation, GetWithoutUserIdAndOlderAssertion) {
  Operation op;
  json options = create_options();
  options["authenticatorSelection"] = json::object();  // not resident: no user id back
  ASSERT_TRUE(op.create(options)["ok"].get<bool>());
  // Set after the create, so it affects just the assertions that follow. A version 4 assertion
  // yields a null attachment, where the previous test gets "cross-platform".
  op.authenticator.set_versions(4, 4);
  const auto stored = op.authenticator.credentials().at(0);
  json get = {{"challenge", "AA"}};
  get["allowCredentials"] = json::array({{{"type", "public-key"}, {"id", base64url_encode(stored.id)}}});
  const json reply = op.get(get);
  ASSERT_TRUE(reply["ok"].get<bool>());
  EXPECT_TRUE(reply["cred"]["response"]["userHandle"].is_null());
  EXPECT_TRUE(reply["cred"]["authenticatorAttachment"].is_null());
  EXPECT_FALSE(op.authenticator.get_calls().at(0).options.allow_list->empty());
  // An empty allow list is passed as none.
  (void)op.get(json{{"challenge", "AA"}, {"allowCredentials", json::array()}});
  EXPECT_FALSE(op.authenticator.get_calls().at(1).options.allow_list.has_value());
}

// A failed job replies with message, name and ok alone, without "create" or "cred", so a create
// and a get that fail with the same status give identical text.
TEST(PasskeyOperation, FailuresAndTheirNames) {
  struct Case {
    platform::WebAuthnStatus status;
    const char* reply;
  };
  // The cancelled, bad-name and -1 statuses share one reply, so the page cannot tell them apart.
  const Case cases[] = {
      {platform::fake::kFakeUnknown, R"({"message":"The request failed.","name":"UnknownError","ok":false})"},
      {platform::fake::kFakeConstraint, R"({"message":"The authenticator does not meet the requested requirements.","name":"ConstraintError","ok":false})"},
      {platform::fake::kFakeInvalidState, R"({"message":"The authenticator already contains a credential for this account.","name":"InvalidStateError","ok":false})"},
      {platform::fake::kFakeNotSupported, R"({"message":"The requested options are not supported.","name":"NotSupportedError","ok":false})"},
      {platform::fake::kFakeCancelled, R"({"message":"The operation either timed out or was not allowed.","name":"NotAllowedError","ok":false})"},
      {platform::fake::kFakeBadName, R"({"message":"The operation either timed out or was not allowed.","name":"NotAllowedError","ok":false})"},
      {-1, R"({"message":"The operation either timed out or was not allowed.","name":"NotAllowedError","ok":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Operation op;
    // The status stays set, so it fails both the create and the get below.
    op.authenticator.fail_with(c.status);
    EXPECT_EQ(op.create(create_options()).dump(), c.reply);
    EXPECT_EQ(op.get(json{{"challenge", "AA"}}).dump(), c.reply);
  }
  // The temporary Operation is destroyed at the end of this statement. That does no harm, because
  // its table is replaced by null before the job runs.
  PasskeyJob job = Operation().job(true, create_options());
  job.api = nullptr;
  EXPECT_EQ(run_passkey_job(job).dump(),
            R"({"message":"Passkeys are not available on this device.","name":"NotSupportedError","ok":false})");
}

// The fake is bypassed with a handmade table whose calls report success but hand back structures
// with empty byte fields. Status 0 alone must therefore not be taken as a usable result.
TEST(PasskeyOperation, EmptyResponsesAreUnknownErrors) {
  auto api = std::make_shared<WebAuthnApi>();
  api->api_version = 4;
  // The structure is allocated with new and passes to the caller, who must give it back through
  // the matching free function below.
  api->make_credential = [](auto*, auto&, auto&, auto&, auto&, auto&, platform::WebAuthnCredentialAttestation** out) {
    *out = new platform::WebAuthnCredentialAttestation{4, {1}, {}, {1}, 0, false};
    return 0;
  };
  api->get_assertion = [](auto*, auto&, auto&, auto&, platform::WebAuthnAssertion** out) {
    *out = new platform::WebAuthnAssertion{5, {1}, {}, {1}, {}, 0};
    return 0;
  };
  int freed = 0;
  api->free_credential_attestation = [&](platform::WebAuthnCredentialAttestation* a) { delete a; ++freed; };
  api->free_assertion = [&](platform::WebAuthnAssertion* a) { delete a; ++freed; };
  // Used just to build the job; its own table is swapped for the handmade one.
  Operation op;
  PasskeyJob job = op.job(true, create_options());
  job.api = api;
  const char* empty = R"({"message":"The authenticator returned an empty response.","name":"UnknownError","ok":false})";
  EXPECT_EQ(run_passkey_job(job).dump(), empty);
  job.create = false;
  EXPECT_EQ(run_passkey_job(job).dump(), empty);
  // One release for each run: the structures must be freed on the error path too, and not twice.
  EXPECT_EQ(freed, 2);
}

// From table version 4 on the answer is yes without asking the platform, hence the zero calls.
// With version 3 the platform is asked, and the answer is yes only when the call succeeds and the
// flag is set.
TEST(WebAuthnTable, AvailabilityRule) {
  FakeAuthenticator authenticator;
  EXPECT_FALSE(init_platform_authenticator_available(nullptr));
  const WebAuthnApi v4 = authenticator.table(4);
  EXPECT_TRUE(init_platform_authenticator_available(&v4));
  EXPECT_EQ(authenticator.is_uvpaa_calls(), 0);
  const WebAuthnApi v3 = authenticator.table(3);
  authenticator.set_uvpaa(0, true);
  EXPECT_TRUE(init_platform_authenticator_available(&v3));
  authenticator.set_uvpaa(-5, true);  // a failing call that set the flag
  EXPECT_FALSE(init_platform_authenticator_available(&v3));
  authenticator.set_uvpaa(0, false);
  EXPECT_FALSE(init_platform_authenticator_available(&v3));
  // Three checks with the version 3 table made three platform calls, so the result is not cached
  // inside the function.
  EXPECT_EQ(authenticator.is_uvpaa_calls(), 3);
}

TEST(WebAuthnTable, CancellationIds) {
  FakeAuthenticator authenticator;
  const WebAuthnApi api = authenticator.table(4);
  EXPECT_FALSE(webauthn_new_cancellation_id(nullptr).has_value());
  const auto first = webauthn_new_cancellation_id(&api);
  const auto second = webauthn_new_cancellation_id(&api);
  // Both optionals must hold a value before they are dereferenced below.
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  authenticator.fail_cancellation_ids(true);
  EXPECT_FALSE(webauthn_new_cancellation_id(&api).has_value());
}

TEST(WebAuthnTable, Utf16Texts) {
  // The terminator is part of the result, so empty text has length 1. The count constructor is
  // needed because a plain u"" literal would give length 0.
  EXPECT_EQ(utf8_to_wide_nul(""), std::u16string(1, u'\0'));
  EXPECT_EQ(utf8_to_wide_nul("a\xc3\xa9"), (std::u16string{u'a', 0xe9, 0}));
  // U+1F600 lies beyond 16 bits: minus 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD83D
  // and lower ten bits 0x200 give 0xDE00. The way back joins the pair and drops the terminator.
  EXPECT_EQ(utf8_to_wide_nul("\xf0\x9f\x98\x80"), (std::u16string{0xd83d, 0xde00, 0}));
  EXPECT_EQ(wide_to_utf8(std::u16string{0xd83d, 0xde00, 0}), "\xf0\x9f\x98\x80");
  // A high surrogate without a low one after it, or a low one on its own, is no character, so the
  // conversion gives no value instead of a substitute.
  EXPECT_FALSE(wide_to_utf8(std::u16string{0xd83d, u'a'}).has_value());
  EXPECT_FALSE(wide_to_utf8(std::u16string{0xde00}).has_value());
}

}  // namespace
}  // namespace kv
