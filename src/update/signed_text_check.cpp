/*
 * Decodes a Base64 key and signature and verifies them over a text with Ed25519.
 * verify_signed_text handles the text forms and passes raw bytes to verify_ed25519_strict, which
 * first tests with OpenSSL big numbers that the key is a curve point and then leaves the
 * verification to libsodium. The separate point test lets a malformed key be told apart from a
 * signature that does not match.
 */
#include "update/signed_text_check.h"

#include <openssl/bn.h>
#include <sodium.h>

#include <memory>

#include "base/crypto/base64.h"
#include "base/text/unicode_text.h"

namespace kv {

namespace {

struct BnDeleter {
  void operator()(BIGNUM* n) const { BN_free(n); }
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

// Whether `key` is the encoding of a point of the curve: y below the field prime and
// (y² - 1) / (d·y² + 1) a square, its root zero only with the sign bit clear. Small-order and
// mixed-order points pass here; the strict verification refuses them.
bool is_curve_point(std::span<const uint8_t, 32> key) {
  uint8_t y_bytes[32];
  std::copy(key.begin(), key.end(), y_bytes);
  // The top bit of the last byte is the sign of x; the other 255 bits are y, least significant
  // byte first. The bit is cleared before the conversion, or y would be too large by 2^255.
  const bool sign = (y_bytes[31] & 0x80) != 0;
  y_bytes[31] &= 0x7F;
  std::unique_ptr<BN_CTX, BnDeleter> ctx(BN_CTX_new());
  Bn p(BN_new()), y(BN_lebin2bn(y_bytes, 32, nullptr)), d(BN_new()), t(BN_new());
  Bn y2(BN_new()), u(BN_new()), v(BN_new()), x2(BN_new()), e(BN_new()), r(BN_new());
  if (!ctx || !p || !y || !d || !t || !y2 || !u || !v || !x2 || !e || !r) return false;
  // p = 2^255 - 19; d = -121665 / 121666 mod p.
  BN_set_word(p.get(), 1);
  BN_lshift(p.get(), p.get(), 255);
  BN_sub_word(p.get(), 19);
  // Refuses a second encoding of the same y: p + 1 would otherwise stand for 1.
  if (BN_cmp(y.get(), p.get()) >= 0) return false;
  BN_set_word(t.get(), 121666);
  if (!BN_mod_inverse(t.get(), t.get(), p.get(), ctx.get())) return false;
  BN_set_word(d.get(), 121665);
  BN_mod_mul(d.get(), d.get(), t.get(), p.get(), ctx.get());
  // The product was 121665 / 121666; p minus it is the negative, which is d.
  BN_sub(d.get(), p.get(), d.get());
  BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get());
  BN_copy(u.get(), y2.get());
  BN_set_word(t.get(), 1);
  BN_mod_sub(u.get(), u.get(), t.get(), p.get(), ctx.get());
  BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get());
  BN_mod_add(v.get(), v.get(), t.get(), p.get(), ctx.get());
  if (!BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get())) return false;
  BN_mod_mul(x2.get(), u.get(), v.get(), p.get(), ctx.get());
  // y = 1 gives u = 0 and so x = 0, which has no distinct negative; a set sign bit is then no
  // valid encoding.
  if (BN_is_zero(x2.get())) return !sign;
  // Euler's criterion: a square has x2^((p-1)/2) = 1.
  BN_copy(e.get(), p.get());
  BN_sub_word(e.get(), 1);
  BN_rshift1(e.get(), e.get());
  BN_mod_exp(r.get(), x2.get(), e.get(), p.get(), ctx.get());
  return BN_is_one(r.get());
}

void init_sodium_once() {
  // The static runs sodium_init once, even when several threads arrive together.
  static const int ready = sodium_init();
  (void)ready;
}

}  // namespace

Result<void> verify_ed25519_strict(std::span<const uint8_t> public_key, std::span<const uint8_t> signature,
                                   std::span<const uint8_t> message) {
  init_sodium_once();
  // The length is tested before the fixed 32-byte view below, which needs that many bytes.
  if (public_key.size() != crypto_sign_PUBLICKEYBYTES) return make_error("invalid key");
  if (!is_curve_point(public_key.first<32>())) return make_error("signature error");
  if (signature.size() != crypto_sign_BYTES) return make_error("invalid signature");
  if (crypto_sign_verify_detached(signature.data(), message.data(), message.size(), public_key.data()) != 0) {
    return make_error("signature mismatch");
  }
  return {};
}

Result<void> verify_signed_text(std::string_view key_base64, std::string_view signature_base64,
                                std::string_view signed_text) {
  Result<std::vector<uint8_t>> key = base64_decode(key_base64);
  if (!key) return make_error(key.error());
  // Tested here as well, so a wrong key length is reported before a bad signature.
  if (key->size() != crypto_sign_PUBLICKEYBYTES) return make_error("invalid key");
  Result<std::vector<uint8_t>> signature = base64_decode(text::trim_white_space(signature_base64));
  if (!signature || signature->size() != crypto_sign_BYTES) return make_error("invalid signature");
  const auto* bytes = reinterpret_cast<const uint8_t*>(signed_text.data());
  return verify_ed25519_strict(*key, *signature, std::span<const uint8_t>(bytes, signed_text.size()));
}

}  // namespace kv
