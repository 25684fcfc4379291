// Credential public keys: the CBOR reader's limits, the DER writers, the COSE key kinds, and
// round trips through OpenSSL (the encoding equals OpenSSL's own, and the test authenticator's
// signatures verify with the encoded key).
#include "webauthn/credential_public_key.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include "base/cbor/cbor_writer.h"
#include "platform/fake/fake_authenticator.h"
#include "webauthn/cbor_reader.h"
#include "webauthn/webauthn_table.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

// Authenticator data with attested credential data holding `cose` (and a 2-byte credential id).
Bytes auth_data_with(const Bytes& cose, uint8_t flags = 0x41) {
  // The fixed layout of authenticator data: 32 bytes of RP ID hash, flags, a 4-byte counter, a
  // 16-byte AAGUID, a big-endian id length of 2 and the id itself. The key therefore starts at
  // offset 57. Bit 0x40 of the default flags 0x41 announces the attested data.
  Bytes data(32, 0xaa);
  data.push_back(flags);
  data.insert(data.end(), {0, 0, 0, 1});
  data.insert(data.end(), 16, 0);
  data.insert(data.end(), {0x00, 0x02, 0x11, 0x22});
  data.insert(data.end(), cose.begin(), cose.end());
  return data;
}

// An ES256 key as a COSE map: label 1 is the key type (2, an elliptic curve with x and y), 3 the
// algorithm, -1 the curve, -2 x and -3 y. The curve and the size of x vary so that a test can
// spoil one of them alone.
Bytes p256(int curve, std::size_t x_size) {
  cbor::Writer w;
  w.map(5).integer(1).integer(2).integer(3).integer(-7).integer(-1).integer(curve);
  w.integer(-2).bytes(Bytes(x_size, 0x01)).integer(-3).bytes(Bytes(32, 0x02));
  return w.take();
}

std::string hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Keeps two outcomes apart: no result at all when no algorithm can be read, and a result without
// an encoded key when the algorithm is readable but the key material doesn't fit it.
TEST(CredentialPublicKey, KindsAndTheirEdgeCases) {
  cbor::Writer ed;
  ed.map(4).integer(1).integer(1).integer(3).integer(-8).integer(-1).integer(6).integer(-2).bytes(Bytes(32, 7));
  // Differs from the Ed25519 map only in the curve, 4 instead of 6, so the curve alone must stop
  // the encoding while algorithm -8 is still reported.
  cbor::Writer x25519;
  x25519.map(4).integer(1).integer(1).integer(3).integer(-8).integer(-1).integer(4).integer(-2).bytes(Bytes(32, 7));
  // Label 3 appears twice, first as bytes and then as a valid -7. The first one decides, so the
  // later number must not rescue the key.
  cbor::Writer alg_bytes_first;
  alg_bytes_first.map(3).integer(3).bytes(Bytes{1}).integer(3).integer(-7).integer(1).integer(2);
  cbor::Writer huge_alg;
  // Written raw: 0x1b announces an 8-byte unsigned argument, here 2^63, one more than a signed
  // 64-bit integer can hold.
  huge_alg.map(2).integer(1).integer(2).raw(Bytes{0x03, 0x1b, 0x80, 0, 0, 0, 0, 0, 0, 0});
  cbor::Writer with_text;
  with_text.map(5).text("note").text("skipped").integer(1).integer(1).integer(3).integer(-8);
  with_text.integer(-1).integer(6).integer(-2).bytes(Bytes(32, 7));
  struct Case {
    const char* why;
    Bytes data;
    bool has_key;        // an algorithm is reported
    std::size_t length;  // of the SubjectPublicKeyInfo, 0 for none
  };
  // The 54 bytes of 0x41 carry the attested data bit at offset 32, so only their length rejects
  // them: 55 bytes are needed before the credential id even starts. Flags 0x05 lack bit 0x40,
  // which rejects an otherwise good key.
  const Case cases[] = {
      {"P-256", auth_data_with(p256(1, 32)), true, 91},
      {"P-384 curve: the algorithm stays, no key", auth_data_with(p256(2, 32)), true, 0},
      {"31-byte x", auth_data_with(p256(1, 31)), true, 0},
      {"Ed25519", auth_data_with(ed.take()), true, 44},
      {"X25519", auth_data_with(x25519.take()), true, 0},
      {"a text member is skipped", auth_data_with(with_text.take()), true, 44},
      {"54 bytes", Bytes(54, 0x41), false, 0},
      {"attested data bit clear", auth_data_with(p256(1, 32), 0x05), false, 0},
      {"first label 3 is bytes", auth_data_with(alg_bytes_first.take()), false, 0},
      {"algorithm 2^63", auth_data_with(huge_alg.take()), false, 0},
      {"not a map", auth_data_with(Bytes{0x01}), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto key = credential_public_key(c.data);
    ASSERT_EQ(key.has_value(), c.has_key);
    if (!key) continue;
    // A P-256 key takes 26 bytes of DER header, the 0x04 point marker and two 32-byte coordinates,
    // 91 in all; an Ed25519 key takes 12 bytes of header and 32 of key, 44 in all.
    EXPECT_EQ(key->spki ? key->spki->size() : 0, c.length);
  }
  const auto key = credential_public_key(auth_data_with(p256(1, 32)));
  // 0x30 opens the outer sequence and 0x59 is its length, 89, which with these two bytes makes 91.
  EXPECT_EQ(hex(Bytes(key->spki->begin(), key->spki->begin() + 2)), "3059");
  const Bytes& spki = *key->spki;
  // The point follows the 26 header bytes: 0x04 marks it as uncompressed, then come x and y. The
  // different fill bytes would show the two swapped.
  EXPECT_EQ(spki[26], 0x04);
  EXPECT_EQ(Bytes(spki.begin() + 27, spki.begin() + 59), Bytes(32, 0x01));
  EXPECT_EQ(Bytes(spki.begin() + 59, spki.end()), Bytes(32, 0x02));
  EXPECT_EQ(key->algorithm, -7);
}

TEST(CredentialPublicKey, RsaIntegers) {
  Bytes n(256, 0x11);
  // A top byte with its high bit set would read as a negative DER integer, so the modulus needs a
  // zero in front. That makes 257 bytes, the length 0x0101 in the text searched for below.
  n[0] = 0xc3;
  cbor::Writer w;
  w.map(4).integer(1).integer(3).integer(3).integer(-257).integer(-1).bytes(n).integer(-2).bytes(Bytes{1, 0, 1});
  const auto key = credential_public_key(auth_data_with(w.take()));
  ASSERT_TRUE(key && key->spki);
  const std::string text = hex(*key->spki);
  EXPECT_NE(text.find("0282010100c3"), std::string::npos);
  // The exponent closes the structure: its last five bytes are tag 02, length 03 and the value
  // 010001, which needs no added zero.
  EXPECT_EQ(text.substr(text.size() - 10), "0203010001");
  EXPECT_EQ(key->algorithm, -257);
}

// DER wants the shortest form: leading zeros go, a zero comes back when the high bit is set, and
// an empty or all-zero input becomes the single byte 0. Lengths up to 127 take one byte; 200
// becomes 81 c8 and 300 becomes 82 01 2c.
TEST(DerWriters, IntegersAndLengths) {
  EXPECT_EQ(hex(der_integer_encode(Bytes{})), "020100");
  EXPECT_EQ(hex(der_integer_encode(Bytes{0x80})), "02020080");
  EXPECT_EQ(hex(der_integer_encode(Bytes{0, 0, 1})), "020101");
  EXPECT_EQ(hex(der_integer_encode(Bytes{0, 0})), "020100");
  const Bytes short_one = der_tlv_encode(0x04, Bytes(200));
  EXPECT_EQ(hex(Bytes(short_one.begin(), short_one.begin() + 3)), "0481c8");
  const Bytes long_one = der_tlv_encode(0x04, Bytes(300));
  EXPECT_EQ(hex(Bytes(long_one.begin(), long_one.begin() + 4)), "0482012c");
  EXPECT_EQ(long_one.size(), 304u);
  EXPECT_EQ(hex(der_tlv_encode(0x05, Bytes{})), "0500");
}

TEST(CborReader, Limits) {
  const auto decodes = [](const Bytes& input) {
    std::size_t position = 0;
    return cbor_decode_item(input, position, 0).has_value();
  };
  EXPECT_FALSE(decodes(Bytes{0x99, 0x04, 0x01}));  // array of 1,025
  EXPECT_FALSE(decodes(Bytes{0xb9, 0x04, 0x01}));  // map of 1,025
  EXPECT_FALSE(decodes(Bytes{0xbf, 0xff}));        // indefinite map
  EXPECT_FALSE(decodes(Bytes{0xff}));              // stray break
  EXPECT_FALSE(decodes(Bytes{0x45, 1, 2}));        // string past the end
  EXPECT_FALSE(decodes(Bytes{0x5b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));  // no overflow
  EXPECT_FALSE(decodes(Bytes{0x19, 0x01}));        // argument past the end
  EXPECT_FALSE(decodes(Bytes{}));
  // Seventeen nested arrays reach depth 16; an eighteenth would sit at depth 17.
  Bytes nested(16, 0x81);
  // The sixteen one-element arrays sit at depths 0 to 15, so this empty array is the item at depth
  // 16, the deepest allowed.
  nested.push_back(0x80);
  EXPECT_TRUE(decodes(nested));
  Bytes deeper(17, 0x81);
  deeper.push_back(0x80);
  EXPECT_FALSE(decodes(deeper));
  // A tagged item counts one level deeper than its tag.
  Bytes tagged(16, 0xc1);
  tagged.push_back(0x01);
  EXPECT_TRUE(decodes(tagged));
  Bytes over_tagged(17, 0xc1);
  over_tagged.push_back(0x01);
  EXPECT_FALSE(decodes(over_tagged));
  std::size_t position = 0;
  const auto item = cbor_decode_item(Bytes{0x3b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, position, 0);
  ASSERT_TRUE(item && item->as_int());
  // A negative CBOR integer stands for -1 minus its argument, so the largest argument gives -2^64.
  // No 64-bit type holds that, hence the 128-bit comparison.
  EXPECT_TRUE(*item->as_int() == -static_cast<__int128>(UINT64_MAX) - 1);
  // The position moves past the whole item: one head byte and eight argument bytes.
  EXPECT_EQ(position, 9u);
}

// Round trips through the test authenticator's real keys.
class OpenSslRoundTrip : public ::testing::TestWithParam<int32_t> {};

// Runs once for each algorithm. A key made by the test authenticator is encoded and compared byte
// for byte with OpenSSL's encoding, then used to verify a signature from the same authenticator.
TEST_P(OpenSslRoundTrip, EncodingEqualsOpenSslAndSignaturesVerify) {
  platform::fake::FakeAuthenticator authenticator;
  const platform::WebAuthnApi api = authenticator.table(3);
  platform::WebAuthnRpEntity rp{1, utf8_to_wide_nul("example.com"), utf8_to_wide_nul("Example")};
  platform::WebAuthnUserEntity user{1, {1, 2, 3}, utf8_to_wide_nul("u"), utf8_to_wide_nul("U")};
  std::vector<platform::WebAuthnCoseParameter> parameters{{1, utf8_to_wide_nul("public-key"), GetParam()}};
  platform::WebAuthnClientData client{1, R"({"type":"webauthn.create"})", utf8_to_wide_nul("SHA-256")};
  platform::WebAuthnMakeCredentialOptions options;
  options.require_resident_key = true;
  platform::WebAuthnCredentialAttestation* attestation = nullptr;
  ASSERT_EQ(api.make_credential(nullptr, rp, user, parameters, client, options, &attestation), 0);
  // The key has to be taken out before the attestation is freed on the next line, since the
  // authenticator data belongs to it.
  const auto key = credential_public_key(attestation->authenticator_data);
  api.free_credential_attestation(attestation);
  ASSERT_TRUE(key && key->spki);
  EXPECT_EQ(key->algorithm, GetParam());
  const auto stored = authenticator.credentials().at(0);
  EXPECT_EQ(*key->spki, platform::fake::FakeAuthenticator::public_key_der(stored));

  platform::WebAuthnClientData get_client{1, R"({"type":"webauthn.get"})", utf8_to_wide_nul("SHA-256")};
  platform::WebAuthnGetAssertionOptions get_options;
  platform::WebAuthnAssertion* assertion = nullptr;
  ASSERT_EQ(api.get_assertion(nullptr, rp.id, get_client, get_options, &assertion), 0);
  // A WebAuthn signature covers the authenticator data followed by the SHA-256 of the client data
  // JSON, so the message is rebuilt in that order. Data and signature are copied before the
  // assertion is freed.
  Bytes message = assertion->authenticator_data;
  Bytes hash(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const uint8_t*>(get_client.json.data()), get_client.json.size(), hash.data());
  message.insert(message.end(), hash.begin(), hash.end());
  const Bytes signature = assertion->signature;
  api.free_assertion(assertion);

  // d2i_PUBKEY advances the pointer it is given, so it gets a separate one.
  const uint8_t* der = key->spki->data();
  EVP_PKEY* public_key = d2i_PUBKEY(nullptr, &der, static_cast<long>(key->spki->size()));
  ASSERT_NE(public_key, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 hashes internally, and OpenSSL requires a null digest for it; the ECDSA and RSA keys
  // sign over SHA-256.
  const EVP_MD* md = GetParam() == -8 ? nullptr : EVP_sha256();
  ASSERT_EQ(EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, public_key), 1);
  EXPECT_EQ(EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()), 1);
  message[0] ^= 1;
  EXPECT_NE(EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()), 1);
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(public_key);
}

// Test names may hold only letters, digits and underscores, so the negative algorithm numbers
// can't serve as suffixes and are given names.
INSTANTIATE_TEST_SUITE_P(Keys, OpenSslRoundTrip, ::testing::Values(-7, -8, -257),
                         [](const auto& info) {
                           return info.param == -7 ? std::string("P256")
                                  : info.param == -8 ? std::string("Ed25519")
                                                     : std::string("Rsa");
                         });

}  // namespace
}  // namespace kv
