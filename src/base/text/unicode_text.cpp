#include "base/text/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>

namespace kv::text {
namespace {

bool is_ascii(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    bits |= word;
  }
  for (; i < n; ++i) bits |= static_cast<unsigned char>(p[i]);
  return (bits & 0x8080808080808080ull) == 0;
}

// Eight bytes at a time: a byte's high bit, after adding a bias, tells whether it lies in
// 'A'..'Z'; that bit shifted down is the 0x20 that makes the letter lower-case.
uint64_t ascii_lower_word(uint64_t word) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  uint64_t at_least_a = word + 0x3F3F3F3F3F3F3F3Full;   // high bit set from 'A' (0x41) up
  uint64_t above_z = word + 0x2525252525252525ull;      // high bit set from '[' (0x5B) up
  uint64_t upper = at_least_a & ~above_z & kHigh;
  return word | (upper >> 2);
}

// Lower-cases ASCII text into `out`; false (with `out` unspecified) when the text holds a byte
// outside ASCII. One pass does both the test and the mapping.
bool ascii_lower_into(std::string_view text, std::string& out) {
  out.resize(text.size());
  const char* from = text.data();
  char* to = out.data();
  uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, from + i, 8);
    bits |= word;
    word = ascii_lower_word(word & 0x7F7F7F7F7F7F7F7Full);
    std::memcpy(to + i, &word, 8);
  }
  for (; i < text.size(); ++i) {
    char c = from[i];
    bits |= static_cast<unsigned char>(c);
    to[i] = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
  }
  return (bits & 0x8080808080808080ull) == 0;
}

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One root-locale case map per thread: ucasemap objects are not shared between threads.
UCaseMap* root_case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
  }();
  return map.get();
}

void icu_lower_into(std::string_view text, std::string& out) {
  UCaseMap* map = root_case_map();
  if (map == nullptr) {
    out.assign(text);
    return;
  }
  out.resize(text.size() * 3 + 4);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                        static_cast<int32_t>(text.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(length));
    status = U_ZERO_ERROR;
    length = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                  static_cast<int32_t>(text.size()), &status);
  }
  if (U_FAILURE(status)) {
    out.assign(text);
    return;
  }
  out.resize(static_cast<std::size_t>(length));
}

// In the root locale, full lower-casing differs from the per-character simple mapping only for
// U+0130 (which becomes two characters) and U+03A3 (final sigma depends on the neighbours).
// Text without either takes the fast per-character path; the rest goes through ICU whole.
bool needs_full_case_mapping(std::string_view text) {
  return text.find("\xC4\xB0") != std::string_view::npos || text.find("\xCE\xA3") != std::string_view::npos;
}

void simple_lower_into(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() + 8);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    if (bytes[i] < 0x80) {
      char c = static_cast<char>(bytes[i++]);
      out.push_back(static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0)));
      continue;
    }
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out.append(text.data() + start, static_cast<std::size_t>(i - start));  // ill-formed: kept as is
      continue;
    }
    c = u_tolower(c);
    char buffer[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, c);
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Returns whether the text was ASCII.
bool lower_case_into(std::string_view text, std::string& out) {
  if (ascii_lower_into(text, out)) return true;
  if (needs_full_case_mapping(text)) {
    icu_lower_into(text, out);
  } else {
    simple_lower_into(text, out);
  }
  return false;
}

char ascii_lower(char c) { return static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0)); }

bool ascii_folded_match_at(std::string_view haystack, std::size_t at, std::string_view lowered_needle) {
  if (haystack.size() - at < lowered_needle.size()) return false;
  for (std::size_t j = 0; j < lowered_needle.size(); ++j) {
    if (ascii_lower(haystack[at + j]) != lowered_needle[j]) return false;
  }
  return true;
}

// Whether `haystack` holds the lower-case ASCII needle with ASCII letters of either case, read
// eight bytes at a time without copying; `ascii` tells whether the whole haystack is ASCII. A
// match of ASCII bytes is a match of the full lower-casing too (each character lower-cases on
// its own); without one, only an all-ASCII haystack is settled.
bool ascii_folded_contains(std::string_view haystack, std::string_view lowered_needle, bool& ascii) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // Setting bit 5 maps both cases of a letter to one byte; other bytes that fold onto the same
  // value are weeded out by the full comparison.
  const unsigned char folded_first = static_cast<unsigned char>(lowered_needle[0]) | 0x20;
  const uint64_t pattern = kOnes * folded_first;
  const char* data = haystack.data();
  uint64_t bits = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor has SSE2 (every x86-64 one).
  const __m128i bit5 = _mm_set1_epi8(0x20);
  const __m128i first = _mm_set1_epi8(static_cast<char>(folded_first));
  int high = 0;
  for (; i + 16 <= haystack.size(); i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    high |= _mm_movemask_epi8(block);
    unsigned candidates =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(block, bit5), first)));
    while (candidates != 0) {
      std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(candidates));
      if (ascii_folded_match_at(haystack, at, lowered_needle)) return true;
      candidates &= candidates - 1;
    }
  }
  if (high != 0) bits = kHigh;
#endif
  for (; i + 8 <= haystack.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    bits |= word;
    uint64_t x = (word | (kOnes * 0x20)) ^ pattern;
    uint64_t zero = (x - kOnes) & ~x & kHigh;  // flags every zero byte (and maybe a few more)
    while (zero != 0) {
      std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(zero)) / 8;
      if (ascii_folded_match_at(haystack, at, lowered_needle)) return true;
      zero &= zero - 1;
    }
  }
  for (; i < haystack.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    bits |= c;
    if ((c | 0x20) == folded_first && ascii_folded_match_at(haystack, i, lowered_needle)) return true;
  }
  ascii = (bits & kHigh) == 0;
  return false;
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

bool contains_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (is_white_space(next_code_point(text, pos))) return true;
  }
  return false;
}

std::string_view trim_white_space_end(std::string_view text) {
  int32_t end = static_cast<int32_t>(text.size());
  while (end > 0) {
    int32_t before = end;
    UChar32 c;
    U8_PREV(text.data(), 0, before, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = before;
  }
  return text.substr(0, static_cast<std::size_t>(end));
}

std::string_view trim_white_space(std::string_view text) {
  int32_t start = 0;
  int32_t length = static_cast<int32_t>(text.size());
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(text.data(), next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  return trim_white_space_end(text.substr(static_cast<std::size_t>(start)));
}

std::string to_lower(std::string_view text) {
  std::string out;
  lower_case_into(text, out);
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

bool lowered_contains(std::string_view haystack, std::string_view lowered_needle, std::string& scratch) {
  if (lowered_needle.empty()) return true;
  if (is_ascii(lowered_needle)) {
    bool haystack_ascii = false;
    if (ascii_folded_contains(haystack, lowered_needle, haystack_ascii)) return true;
    // Only two characters outside ASCII lower-case to ASCII: U+0130 and U+212A KELVIN SIGN.
    // Without them, the ASCII of the lower-cased text is exactly the folded ASCII of the text.
    if (haystack_ascii || (haystack.find("\xC4\xB0") == std::string_view::npos &&
                           haystack.find("\xE2\x84\xAA") == std::string_view::npos)) {
      return false;
    }
  } else if (is_ascii(haystack)) {
    return false;  // lower-cased ASCII is ASCII
  }
  lower_case_into(haystack, scratch);
  return std::string_view(scratch).find(lowered_needle) != std::string_view::npos;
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

}  // namespace kv::text
