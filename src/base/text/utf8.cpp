/*
 * Checks and repairs UTF-8 around one step, sequence_length, which reports either a sequence's
 * length or how many bytes to replace. Validation stops at the first failure, while repair uses
 * the bad length to move on. The counting and cutting functions only tell continuation bytes from
 * others, so they depend on text that is already valid.
 */
#include "base/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace kv::text {
namespace {

// Length of the well-formed sequence starting at `i`, or 0 when it is ill-formed. On failure
// `bad` is the length of the maximal ill-formed subpart to replace with one U+FFFD.
size_t sequence_length(std::string_view s, size_t i, size_t& bad) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b0 = byte(i);
  // At least one byte is always reported bad, so the repair loop advances on every failure.
  bad = 1;
  if (b0 < 0x80) return 1;
  size_t need = 0;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // The narrowed second-byte ranges shut out overlong forms (after E0 and F0), surrogates (ED A0
    // would be U+D800) and values past U+10FFFF (after F4).
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const uint8_t b = byte(i + k);
    const uint8_t min = (k == 1) ? lo : 0x80;
    const uint8_t max = (k == 1) ? hi : 0xBF;
    if (b < min || b > max) return 0;
    // For E2 82 41, 82 raises this to 2 and 41 then fails, so one U+FFFD replaces two bytes and 41
    // is read afresh.
    bad = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  // Most text is ASCII: skip it eight bytes at a time, since no sequence starts inside it.
  size_t i = 0;
  while (i + 8 <= bytes.size()) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  size_t bad = 0;
  while (i < bytes.size()) {
    const size_t n = sequence_length(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t bad = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = sequence_length(bytes, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string_view first_chars(std::string_view text, size_t max_chars) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) {
      // Cutting at the start of the next character keeps the last one whole.
      if (count == max_chars) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (char c : text) {
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view trim_ascii(std::string_view text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace kv::text
