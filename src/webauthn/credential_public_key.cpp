/*
 * Turns the COSE key inside authenticator data into DER. The entry point finds the key behind the
 * credential id, has the CBOR reader decode it to a map, takes the algorithm, and lets the key
 * type choose one of three encoders. The two elliptic-curve encoders put fixed-size key bytes
 * after a constant prefix, while the RSA one builds its nested DER from the inside out because its
 * numbers vary in length.
 */
#include "webauthn/credential_public_key.h"

#include <limits>

#include "webauthn/cbor_reader.h"

namespace kv {
namespace {

constexpr uint8_t kP256Prefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                   0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                   0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
constexpr uint8_t kEd25519Prefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                      0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
// Unlike the other two prefixes, this one gets its outer header from rsa_key, once the size of the
// content is known.
constexpr uint8_t kRsaPrefix[] = {0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86,
                                  0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00};

// The value of the first entry whose key is the integer `label`; later entries are not tried.
const CborItem* lookup(const CborItem::Map& map, int label) {
  for (const auto& [key, value] : map) {
    if (const __int128* k = key.as_int(); k && *k == label) return &value;
  }
  return nullptr;
}

const std::vector<uint8_t>* bytes_at(const CborItem::Map& map, int label) {
  const CborItem* item = lookup(map, label);
  return item ? item->as_bytes() : nullptr;
}

bool int_at_is(const CborItem::Map& map, int label, int expected) {
  const CborItem* item = lookup(map, label);
  const __int128* value = item ? item->as_int() : nullptr;
  return value && *value == expected;
}

void append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::optional<std::vector<uint8_t>> ec2_key(const CborItem::Map& map) {
  if (!int_at_is(map, -1, 1)) return std::nullopt;
  const auto* x = bytes_at(map, -2);
  const auto* y = bytes_at(map, -3);
  // The lengths must be exact because the prefix is constant: a shorter or longer coordinate would
  // contradict the sizes it states.
  if (!x || !y || x->size() != 32 || y->size() != 32) return std::nullopt;
  std::vector<uint8_t> out(std::begin(kP256Prefix), std::end(kP256Prefix));
  // Marks an uncompressed point, so x and y follow in full, 64 bytes together.
  out.push_back(0x04);
  append(out, *x);
  append(out, *y);
  return out;
}

std::optional<std::vector<uint8_t>> okp_key(const CborItem::Map& map) {
  if (!int_at_is(map, -1, 6)) return std::nullopt;
  const auto* x = bytes_at(map, -2);
  if (!x || x->size() != 32) return std::nullopt;
  std::vector<uint8_t> out(std::begin(kEd25519Prefix), std::end(kEd25519Prefix));
  append(out, *x);
  return out;
}

std::optional<std::vector<uint8_t>> rsa_key(const CborItem::Map& map) {
  // In this key type label -1 holds a byte string, not the integer that ec2_key and okp_key test
  // under the same label.
  const auto* n = bytes_at(map, -1);
  const auto* e = bytes_at(map, -2);
  if (!n || !e) return std::nullopt;
  std::vector<uint8_t> integers = der_integer_encode(*n);
  append(integers, der_integer_encode(*e));
  // A DER BIT STRING starts with its count of unused bits, zero here as the content is whole
  // bytes.
  std::vector<uint8_t> bit_string{0x00};
  append(bit_string, der_tlv_encode(0x30, integers));
  std::vector<uint8_t> outer(std::begin(kRsaPrefix), std::end(kRsaPrefix));
  append(outer, der_tlv_encode(0x03, bit_string));
  return der_tlv_encode(0x30, outer);
}

// None covers both an unknown key type and a known one with unusable members; the caller still
// reports the algorithm in either case.
std::optional<std::vector<uint8_t>> encode_key(const CborItem::Map& map) {
  const CborItem* kty_item = lookup(map, 1);
  const __int128* kty = kty_item ? kty_item->as_int() : nullptr;
  if (!kty) return std::nullopt;
  if (*kty == 2) return ec2_key(map);
  if (*kty == 1) return okp_key(map);
  if (*kty == 3) return rsa_key(map);
  return std::nullopt;
}

}  // namespace

std::optional<CredentialPublicKey> credential_public_key(std::span<const uint8_t> auth_data) {
  // The fixed part is 55 bytes: a 32-byte hash, the flags, a 4-byte counter, a 16-byte identifier
  // and the 2-byte id length. Flag 0x40 says that attested credential data is present.
  if (auth_data.size() < 55 || (auth_data[32] & 0x40) == 0) return std::nullopt;
  const std::size_t id_length = (std::size_t{auth_data[53]} << 8) | auth_data[54];
  // Length bytes 0x00 0x20 give 32, so the key starts at 87. A start beyond the end is turned down
  // by cbor_decode_item's own bounds check.
  std::size_t position = 55 + id_length;
  const auto item = cbor_decode_item(auth_data, position, 0);
  const CborItem::Map* map = item ? item->as_map() : nullptr;
  if (!map) return std::nullopt;
  const CborItem* alg_item = lookup(*map, 3);
  const __int128* alg = alg_item ? alg_item->as_int() : nullptr;
  // CBOR integers reach past 64 signed bits, so the range is tested before the cast narrows the
  // value.
  if (!alg || *alg < std::numeric_limits<int64_t>::min() ||
      *alg > std::numeric_limits<int64_t>::max()) {
    return std::nullopt;
  }
  return CredentialPublicKey{encode_key(*map), static_cast<int64_t>(*alg)};
}

std::vector<uint8_t> der_tlv_encode(uint8_t tag, std::span<const uint8_t> content) {
  std::vector<uint8_t> out{tag};
  const std::size_t length = content.size();
  if (length < 128) {
    out.push_back(static_cast<uint8_t>(length));
  } else {
    // n is the number of length bytes: 300 needs two and is written as 0x82 0x01 0x2c.
    int n = 1;
    while (n < 4 && (length >> (8 * n)) != 0) ++n;
    out.push_back(static_cast<uint8_t>(0x80 + n));
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
  }
  append(out, content);
  return out;
}

// Leading zeros go first, then one is put back if the top bit is set, as DER would read that
// number as negative. 00 00 80 becomes 80, then 00 80, and is written as 02 02 00 80; an empty
// magnitude is written as zero, 02 01 00.
std::vector<uint8_t> der_integer_encode(std::span<const uint8_t> magnitude) {
  std::size_t start = 0;
  while (magnitude.size() - start > 1 && magnitude[start] == 0) ++start;
  std::vector<uint8_t> value(magnitude.begin() + static_cast<std::ptrdiff_t>(start), magnitude.end());
  if (value.empty()) {
    value.push_back(0x00);
  } else if (value.front() & 0x80) {
    value.insert(value.begin(), 0x00);
  }
  return der_tlv_encode(0x02, value);
}

}  // namespace kv
