#include "omnibox/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace kv::omnibox {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kEachByte = 0x0101010101010101ULL;

uint64_t load_word(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Lower-cases the ASCII capitals of eight bytes at once; other bytes are unchanged.
uint64_t ascii_lower_word(uint64_t word) {
  const uint64_t low = word & kLowSeven;
  const uint64_t at_least_a = low + (0x80 - 'A') * kEachByte;
  const uint64_t above_z = low + (0x7F - 'Z') * kEachByte;
  const uint64_t capital = at_least_a & ~above_z & ~word & kHighBits;
  return word | (capital >> 2);
}

bool is_ascii(std::string_view text) {
  size_t i = 0;
  uint64_t any = 0;
  for (; i + 8 <= text.size(); i += 8) any |= load_word(text.data() + i);
  if (any & kHighBits) return false;
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Lower-cases ASCII text into `out`, eight bytes at a time.
void ascii_lower_into(std::string_view text, std::string& out) {
  out.resize(text.size());
  char* dest = out.data();
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const uint64_t word = ascii_lower_word(load_word(text.data() + i));
    std::memcpy(dest + i, &word, sizeof word);
  }
  for (; i < text.size(); ++i) dest[i] = ascii_lower(text[i]);
}

enum class AsciiFind { kFound, kMissedAscii, kMissedNonAscii };

bool matches_rest(const char* at, std::string_view needle) {
  for (size_t i = 1; i < needle.size(); ++i) {
    if (ascii_lower(at[i]) != needle[i]) return false;
  }
  return true;
}

// Looks for the lower-case ASCII `needle` among the ASCII-lowered bytes of `haystack`, eight
// bytes at a time: setting bit 5 folds both cases of a letter onto the needle's first byte, and
// each candidate is then checked in full. On a miss it tells whether the haystack was ASCII.
AsciiFind ascii_case_insensitive_find(std::string_view haystack, std::string_view needle) {
  const char first = needle[0];
  const bool letter = first >= 'a' && first <= 'z';
  const uint64_t fold = letter ? 0x20 * kEachByte : 0;
  const uint64_t pattern = static_cast<unsigned char>(first) * kEachByte;
  const char* const data = haystack.data();
  const size_t starts = haystack.size() >= needle.size() ? haystack.size() - needle.size() + 1 : 0;
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= haystack.size(); i += 8) {
    const uint64_t word = load_word(data + i);
    seen |= word;
    const uint64_t x = (word | fold) ^ pattern;
    // High bit set in every byte of x that is zero (and perhaps a few above one; all checked).
    uint64_t candidates = (x - kEachByte) & ~x & kHighBits;
    while (candidates != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctzll(candidates)) / 8;
      if (at < starts && matches_rest(data + at, needle)) return AsciiFind::kFound;
      candidates &= candidates - 1;
    }
  }
  for (; i < haystack.size(); ++i) {
    seen |= static_cast<unsigned char>(data[i]);
    if (i < starts && ascii_lower(data[i]) == first && matches_rest(data + i, needle)) return AsciiFind::kFound;
  }
  return (seen & kHighBits) != 0 ? AsciiFind::kMissedNonAscii : AsciiFind::kMissedAscii;
}

}  // namespace

char32_t next_code_point(std::string_view text, size_t& pos) {
  UChar32 c = 0;
  int32_t i = static_cast<int32_t>(pos);
  U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
  pos = static_cast<size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t next = begin;
    if (!is_white_space(next_code_point(text, next))) break;
    begin = next;
  }
  // Walk forward once more to find the end of the last non-space character, since UTF-8 is
  // only cheaply decoded in the forward direction.
  size_t end = begin;
  size_t pos = begin;
  while (pos < text.size()) {
    const char32_t c = next_code_point(text, pos);
    if (!is_white_space(c)) end = pos;
  }
  return text.substr(begin, end - begin);
}

bool contains_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (is_white_space(next_code_point(text, pos))) return true;
  }
  return false;
}

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) {
    std::string out;
    ascii_lower_into(text, out);
    return out;
  }
  icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  wide.toLower(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}

std::string to_upper(std::string_view text) {
  icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  wide.toUpper(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}

bool lower_contains(std::string_view haystack, std::string_view lowered_needle) {
  if (lowered_needle.empty()) return true;
  if (is_ascii(lowered_needle)) {
    // ASCII letters lower-case the same in any context, so a match among the haystack's ASCII
    // bytes is a match of the lowered text. Only a miss in a non-ASCII haystack needs the full
    // mapping, which can turn a few other characters into ASCII (the Kelvin sign into "k").
    const AsciiFind found = ascii_case_insensitive_find(haystack, lowered_needle);
    if (found != AsciiFind::kMissedNonAscii) return found == AsciiFind::kFound;
  } else if (is_ascii(haystack)) {
    return false;  // a lowered ASCII text holds no other characters
  }
  return to_lower(haystack).find(lowered_needle) != std::string::npos;
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool is_alphanumeric(char32_t c) {
  if (is_alphabetic(c)) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace kv::omnibox
