// How the page's options map onto the table's structures.
#include "webauthn/operation_options.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using nlohmann::json;

// Whole numbers from 0 up are clamped to 15,000 to 600,000 ms, so 1 becomes 15,000 and 2^64-1
// becomes 600,000 without wrapping. A fraction, a negative number, a string or a missing member is
// not clamped but gives the default of 300,000.
TEST(OperationOptions, Timeout) {
  const std::pair<const char*, uint32_t> cases[] = {
      {R"({"timeout":1})", 15000},         {R"({"timeout":15001})", 15001},
      {R"({"timeout":10000000})", 600000}, {R"({"timeout":18446744073709551615})", 600000},
      {R"({"timeout":60000.5})", 300000},  {R"({"timeout":-1})", 300000},
      {R"({"timeout":"60000"})", 300000},  {R"({})", 300000},
      {R"([60000])", 300000},              {R"({"timeout":0})", 15000},
  };
  for (const auto& [options, ms] : cases) {
    SCOPED_TRACE(options);
    EXPECT_EQ(webauthn_timeout_ms(json::parse(options)), ms);
  }
}

// Only the exact lower-case words count. Other text, a value that is no string and a null pointer
// all end as 2, the same as "preferred".
TEST(OperationOptions, UserVerification) {
  const std::pair<json, uint32_t> cases[] = {
      {"required", 1}, {"discouraged", 3}, {"preferred", 2}, {"REQUIRED", 2}, {1, 2}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(webauthn_user_verification(&value), expected);
  }
  EXPECT_EQ(webauthn_user_verification(nullptr), 2u);
}

// The page's order is kept, and entries of another type or with a fractional number are dropped.
// The pair -7 and -257 steps in when no usable entry is left. An algorithm of 2^32 is too wide for
// the result and is dropped, yet it still counts as an entry: alone it gives an empty list, not
// the default pair.
TEST(OperationOptions, Algorithms) {
  const std::pair<const char*, std::vector<int32_t>> cases[] = {
      {R"({"pubKeyCredParams":[{"type":"public-key","alg":-8},{"type":"public-key","alg":-7}]})", {-8, -7}},
      {R"({"pubKeyCredParams":[]})", {-7, -257}},
      {R"({})", {-7, -257}},
      {R"({"pubKeyCredParams":[{"type":"password","alg":-8}]})", {-7, -257}},
      {R"({"pubKeyCredParams":[{"type":"public-key","alg":-8.5},{"type":"public-key","alg":-35}]})", {-35}},
      {R"({"pubKeyCredParams":[{"type":"public-key","alg":18446744073709551615}]})", {-7, -257}},
      {R"({"pubKeyCredParams":[{"type":"public-key","alg":4294967296},{"type":"public-key","alg":-8}]})", {-8}},
      {R"({"pubKeyCredParams":[{"type":"public-key","alg":4294967296}]})", {}},
  };
  for (const auto& [options, expected] : cases) {
    SCOPED_TRACE(options);
    EXPECT_EQ(webauthn_algorithms(json::parse(options)), expected);
  }
}

// A residentKey string outranks requireResidentKey, so "discouraged" beside true requires nothing.
// A residentKey that is no string is ignored, and the older boolean decides again; that one must
// be a real boolean, so "yes" has no effect.
TEST(OperationOptions, AuthenticatorSelection) {
  struct Case {
    const char* selection;
    uint32_t attachment;
    bool require;
    bool preferred;
    uint32_t uv;
  };
  const Case cases[] = {
      {R"({})", 0, false, false, 2},
      {R"({"authenticatorAttachment":"platform"})", 1, false, false, 2},
      {R"({"authenticatorAttachment":"cross-platform","userVerification":"required"})", 2, false, false, 1},
      {R"({"authenticatorAttachment":"Platform"})", 0, false, false, 2},
      {R"({"residentKey":"required","requireResidentKey":false})", 0, true, false, 2},
      {R"({"requireResidentKey":true})", 0, true, false, 2},
      {R"({"residentKey":"preferred","requireResidentKey":true})", 0, false, true, 2},
      {R"({"residentKey":"discouraged","requireResidentKey":true})", 0, false, false, 2},
      {R"({"residentKey":5,"requireResidentKey":true})", 0, true, false, 2},
      {R"({"requireResidentKey":"yes"})", 0, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    const auto selection = webauthn_authenticator_selection(
        json{{"authenticatorSelection", json::parse(c.selection)}});
    EXPECT_EQ(selection.attachment, c.attachment);
    EXPECT_EQ(selection.require_resident_key, c.require);
    EXPECT_EQ(selection.resident_key_preferred, c.preferred);
    EXPECT_EQ(selection.user_verification, c.uv);
  }
  // A selection that is no object is treated as if it were absent.
  EXPECT_EQ(webauthn_authenticator_selection(json{{"authenticatorSelection", "x"}}).attachment, 0u);
}

TEST(OperationOptions, Attestation) {
  const std::pair<json, uint32_t> cases[] = {
      {"direct", 3}, {"enterprise", 3}, {"indirect", 2}, {"none", 1}, {"Direct", 1}, {nullptr, 1}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.dump());
    // The double braces build a JSON object, because the inner pair starts with a string. "Direct"
    // and null show that unknown values fall back to 1.
    EXPECT_EQ(webauthn_attestation(json{{"attestation", value}}), expected);
  }
}

TEST(OperationOptions, CredentialLists) {
  json list = json::array();
  // Makes 300 usable entries and 100 padded ones, one before every third.
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) list.push_back({{"type", "public-key"}, {"id", "AA="}});  // padded: skipped
    list.push_back({{"type", "public-key"}, {"id", "AQ"}, {"transports", {"usb", "nfc", "x", 1}}});
  }
  const auto credentials = webauthn_credential_list(&list);
  // The limit counts kept entries, not examined ones: the first 256 of the list hold only 192
  // usable ids.
  EXPECT_EQ(credentials.size(), 256u);
  EXPECT_EQ(credentials[0].id, std::vector<uint8_t>{1});
  // The two known transports set one bit each; the unknown "x" and the number 1 add nothing and
  // don't spoil the entry.
  EXPECT_EQ(credentials[0].transports, 0x3u);

  const json mixed = json::parse(R"([
    {"type":"public-key","id":""},
    {"type":"Public-key","id":"AQ"},
    {"type":"public-key","id":5},
    "junk",
    {"type":"public-key","id":"Ag","transports":["ble","internal","hybrid"]},
    {"type":"public-key","id":"Aw","transports":"usb"}
  ])");
  // Four entries fall out: an empty id, a type in the wrong case, an id that is no string and an
  // element that is no object. The last two stay.
  const auto used = webauthn_credential_list(&mixed);
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(used[0].id, std::vector<uint8_t>{2});
  // 0x34 has three bits set, one for each transport named. The last entry's transports are a
  // string, not an array, so it keeps its id but gets no bits.
  EXPECT_EQ(used[0].transports, 0x34u);
  EXPECT_EQ(used[1].transports, 0u);
  const json object = json::object();
  EXPECT_TRUE(webauthn_credential_list(&object).empty());
  EXPECT_TRUE(webauthn_credential_list(nullptr).empty());
}

}  // namespace
}  // namespace kv
