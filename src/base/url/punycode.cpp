// The Bootstring algorithm with Punycode's parameters, with every count checked for overflow.
#include "base/url/punycode.h"

#include <cstdint>
#include <limits>

namespace kv::url {
namespace {

constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr uint32_t kInitialBias = 72, kInitialN = 0x80;
constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

// Chooses the bias for the next number from the size of the last one. The first delta is damped by
// 700 because it tends to be far larger than those that follow. With delta 745 and 6 points: 745 /
// 700 = 1, 1 + 1 / 6 = 1, and the bias is 36 * 1 / 39 = 0.
uint32_t adapt(uint32_t delta, uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char encode_digit(uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::optional<uint32_t> decode_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0' + 26;
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return std::nullopt;
}

// The smallest digit value that lets a number continue at position `k`. With bias 72 it is 1 at k
// = 36 and 72, and 26 at k = 108.
uint32_t threshold(uint32_t k, uint32_t bias) {
  return k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view label) {
  std::string out;
  for (char32_t c : label) {
    if (c < 0x80) out += static_cast<char>(c);
  }
  const uint32_t basic = static_cast<uint32_t>(out.size());
  uint32_t handled = basic;
  // The delimiter is written only after basic characters; without any, the output starts directly
  // with digits.
  if (basic > 0) out += '-';
  uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  while (handled < label.size()) {
    uint32_t m = kMax;
    // Finds the smallest code point not yet written; everything below `n` is done.
    for (char32_t c : label) {
      if (c >= n && c < m) m = c;
    }
    // Tested before the multiplication, as a wrapped delta would encode a different label without
    // any sign.
    if (m - n > (kMax - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : label) {
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      // Writes delta as a variable-length number. In "bücher" it is 124 * 6 + 1 = 745, which gives
      // the digits 10, 21, 0 and so "bcher-kva".
      uint32_t q = delta;
      for (uint32_t k = kBase;; k += kBase) {
        const uint32_t t = threshold(k, bias);
        if (q < t) break;
        out += encode_digit(t + (q - t) % (kBase - t));
        q = (q - t) / (kBase - t);
      }
      out += encode_digit(q);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::u32string> punycode_decode(std::string_view ascii) {
  std::u32string out;
  // The last hyphen is the delimiter, since the basic part may contain hyphens of its own.
  const size_t delimiter = ascii.rfind('-');
  size_t pos = 0;
  if (delimiter != std::string_view::npos) {
    for (char c : ascii.substr(0, delimiter)) {
      if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
      out += static_cast<char32_t>(c);
    }
    pos = delimiter + 1;
  }
  uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (pos < ascii.size()) {
    const uint32_t old_i = i;
    uint32_t w = 1;
    for (uint32_t k = kBase;; k += kBase) {
      // The digits ran out in the middle of a number.
      if (pos >= ascii.size()) return std::nullopt;
      const auto digit = decode_digit(ascii[pos++]);
      if (!digit || *digit > (kMax - i) / w) return std::nullopt;
      i += *digit * w;
      const uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    const auto length = static_cast<uint32_t>(out.size() + 1);
    // `i` is zero only before the first insertion, because each round ends by moving past the
    // character it inserted. That makes `old_i == 0` the test for the first delta.
    bias = adapt(i - old_i, length, old_i == 0);
    // `i` carries both code point and position. For "bcher-kva", i = 745 and length = 6: 745 / 6 =
    // 124 raises n from 0x80 to U+00FC, and 745 % 6 = 1 inserts it after the "b".
    if (i / length > kMax - n) return std::nullopt;
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

}  // namespace kv::url
