// The release signature check, and the strict Ed25519 check under it against published
// vectors: RFC 8032's tests 1 to 3 and forgeries that lax verifiers accept, or, when
// KV_ED25519_TESTDATA names a file of test vectors in the Wycheproof JSON layout, every vector
// of that file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/crypto/base64.h"
#include "support/test_signer.h"
#include "update/release_signature.h"
#include "update/signed_text_check.h"

namespace kv {
namespace {

using testing::TestSigner;

// Turns two digits at a time into a byte: "af82" gives 0xAF, 0x82. An empty text gives no bytes, a
// single digit left at the end is dropped, and std::stoi throws on a pair that does not start with
// a number.
std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Gives each case a fresh, genuine release. The cases then change a member after signing, so the
// result shows whether the signature covers that member.
Release make_signed(const std::string& version = "0.1.6") {
  return TestSigner::release_key().signed_release(version, "https://example.com/new", "new program");
}

TEST(ReleaseSignature, SignedText) {
  Release r{"0.1.6-Beta", "", "u", "ABCdef09", "", 0};
  // The system of this build, the version as given, only the digest lower-cased.
  EXPECT_EQ(release_signed_text(r), "korvel-browser:0.1.6-Beta:linux:x86_64:abcdef09");
}

// The expected texts keep two failures apart: "invalid signature" for a text that does not decode
// to 64 bytes, and "signature mismatch" for a well-formed signature that does not fit the key or
// the signed text.
TEST(ReleaseSignature, Table) {
  const TestSigner key = TestSigner::release_key();
  struct Case {
    const char* name;
    Release release;
    std::string expected;  // empty: genuine
  };
  std::vector<Case> cases;
  cases.push_back({"genuine", make_signed(), ""});
  {
    Release r = make_signed();
    // The signature stays as it was made. It still fits because release_signed_text lower-cases
    // the digest before the check. The cast to unsigned char is needed since std::toupper is
    // undefined for negative values.
    for (char& c : r.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    cases.push_back({"upper-case digest, signed over the lower-case one", r, ""});
  }
  {
    Release r = make_signed();
    // The space becomes part of the signed text, which then differs from what the key signed.
    r.sha256 += " ";
    cases.push_back({"digest with a trailing space (only the signature is trimmed)", r, "signature mismatch"});
  }
  {
    Release r = make_signed();
    r.signature = " \t" + r.signature + "\r\n";
    cases.push_back({"white space and a line break around the signature", r, ""});
  }
  {
    Release r = make_signed();
    std::vector<uint8_t> bytes = *base64_decode(r.signature);
    // One byte off the 64 gives 63, and the two zeros added further down give 65. Both are encoded
    // again as proper Base64, so the length is what fails.
    bytes.pop_back();
    r.signature = base64_encode(bytes);
    cases.push_back({"63 bytes", r, "invalid signature"});
    bytes.push_back(0);
    bytes.push_back(0);
    r.signature = base64_encode(bytes);
    cases.push_back({"65 bytes", r, "invalid signature"});
  }
  {
    // 64 bytes encode to 88 characters ending in "==", and both signs are taken off here. The
    // decoder insists on them.
    Release r = make_signed();
    while (r.signature.ends_with('=')) r.signature.pop_back();
    cases.push_back({"Base64 without its padding", r, "invalid signature"});
  }
  {
    Release r = make_signed();
    r.signature = "not base64!";
    cases.push_back({"not Base64", r, "invalid signature"});
  }
  {
    Release r = TestSigner::other_key().signed_release("0.1.6", "https://example.com/new", "new program");
    cases.push_back({"another key", r, "signature mismatch"});
  }
  {
    Release r = make_signed("0.1.6");
    r.version = "0.1.7";
    cases.push_back({"another version", r, "signature mismatch"});
  }
  {
    Release r = make_signed();
    // The signed text holds the version, the system and the digest. The address may change freely
    // because the signed digest still fixes which bytes are accepted from it.
    r.url = "https://elsewhere.example/new";
    r.notes = "changed";
    r.size = 99;
    cases.push_back({"address, notes and size are not signed", r, ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<void> r = verify_update_signature(c.release);
    EXPECT_EQ(r.ok() ? std::string() : r.error(), c.expected);
  }
}

// Texts that only a corrupt built-in key can give.
TEST(ReleaseSignature, KeyErrors) {
  const Release r = make_signed();
  EXPECT_EQ(verify_update_signature_with_key(r, TestSigner::release_key().public_key_base64()).ok(), true);
  // 43 characters, where 32 bytes in Base64 take 44 with the closing "=".
  EXPECT_EQ(verify_update_signature_with_key(r, "Fgsj7zZ4E0RLOmxIYNfntYjzwTxA/rAitkmPxdo/JUw").error(),
            "invalid base64");
  // Proper Base64 but one byte short of a key, so decoding succeeds and the length check answers.
  EXPECT_EQ(verify_update_signature_with_key(r, base64_encode(std::vector<uint8_t>(31, 1))).error(), "invalid key");
  // A key holds y with its lowest byte first, so setting byte 0 to 2 makes y = 2. The length is
  // right, and the failure comes from reading the point.
  std::vector<uint8_t> not_a_point(32, 0);
  not_a_point[0] = 2;  // y = 2 has no x on the curve
  EXPECT_EQ(verify_update_signature_with_key(r, base64_encode(not_a_point)).error(), "signature error");
  std::vector<uint8_t> beyond_prime(32, 0xFF);
  // The top bit of the last byte is the sign of x, not a part of y. 0x7F leaves it clear and sets
  // the other 255 bits.
  beyond_prime[31] = 0x7F;  // y = 2^255 - 1, not below the field prime
  EXPECT_EQ(verify_update_signature_with_key(r, base64_encode(beyond_prime)).error(), "signature error");
}

// One signature to check, kept as hex text until the test decodes it with hex(); valid tells
// whether the strict check has to accept it.
struct Vector {
  std::string name;
  std::string public_key;  // hex
  std::string message;     // hex
  std::string signature;   // hex
  bool valid;
};

std::vector<Vector> own_vectors() {
  const std::string pk1 = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
  const std::string sig1 =
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
      "655141438e7a100b";
  const std::string pk2 = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
  const std::string sig2 =
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
      "b00d291612bb0c00";
  std::string flipped = sig2;
  // Digit 10 is the upper half of byte 5, within R. The 'd' there becomes '0', and the condition
  // makes sure the digit changes whatever it was, while the length stays at 64 bytes.
  flipped[10] = flipped[10] == '0' ? '1' : '0';
  // The curve's neutral point, x = 0 and y = 1, with the lowest byte first.
  const std::string identity = "0100000000000000000000000000000000000000000000000000000000000000";
  return {
      {"RFC 8032 test 1", pk1, "", sig1, true},
      {"RFC 8032 test 2", pk2, "72", sig2, true},
      {"RFC 8032 test 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed2"
       "8dc027beceea1ec40a",
       true},
      {"test 2 with a flipped bit", pk2, "72", flipped, false},
      {"test 2 over another message", pk2, "73", sig2, false},
      // S + L: the same signature with a non-canonical scalar, which lax verifiers accept.
      {"non-canonical S", pk1, "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901554c8c7872aa064e049dbb3013fbf29380d25bf5f0595bbe24"
       "655141438e7a101b",
       false},
      // The identity as the key and R, S = 0: "verifies" any message without the small-order checks.
      {"small-order key", identity, "6b6f7276656c", identity + std::string(64, '0'), false},
      {"small-order R", pk1, "", identity + sig1.substr(64), false},
  };
}

// Wycheproof layout: testGroups[].publicKey.pk, tests[].msg, sig, result, all hex.
std::vector<Vector> file_vectors(const char* path) {
  std::ifstream in(path);
  // Without exceptions a missing or broken file gives a value that is not an object, so the list
  // comes back empty and the caller's ASSERT reports the path.
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  std::vector<Vector> vectors;
  if (!doc.is_object()) return vectors;
  for (const auto& group : doc.value("testGroups", nlohmann::json::array())) {
    const std::string pk = group["publicKey"].value("pk", "");
    for (const auto& test : group.value("tests", nlohmann::json::array())) {
      const std::string result = test.value("result", "");
      // Wycheproof also knows the result "acceptable", which leaves the verdict to the
      // implementation. Such entries can't be judged here and are left out.
      if (result != "valid" && result != "invalid") continue;
      vectors.push_back({"tcId " + std::to_string(test.value("tcId", 0)) + " " + test.value("comment", ""), pk,
                         test.value("msg", ""), test.value("sig", ""), result == "valid"});
    }
  }
  return vectors;
}

TEST(Ed25519Strict, PublishedVectors) {
  const char* path = std::getenv("KV_ED25519_TESTDATA");
  const std::vector<Vector> vectors = path ? file_vectors(path) : own_vectors();
  // With an empty list the loop below would check nothing and the test would pass.
  ASSERT_FALSE(vectors.empty()) << (path ? path : "own table");
  std::size_t valid = 0;
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.name);
    const std::vector<uint8_t> pk = hex(v.public_key), msg = hex(v.message), sig = hex(v.signature);
    Result<void> r = verify_ed25519_strict(pk, sig, msg);
    EXPECT_EQ(r.ok(), v.valid) << (r.ok() ? "accepted" : r.error());
    valid += v.valid;
  }
  // At least one vector has to be a valid one. With forgeries alone, a check that refuses
  // everything would pass too.
  EXPECT_GT(valid, 0u);
}

}  // namespace
}  // namespace kv
