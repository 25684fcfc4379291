/*
 * Converts by hand in both directions, with append_utf8 as the encoder for text bound for UTF-8.
 * The two functions that read UTF-16 share convert and differ only in what they hand it for a lone
 * surrogate: nothing, which makes it fail, or U+FFFD. The opposite direction repairs its input
 * first and then decodes without checks.
 */
#include "base/text/utf16.h"

#include "base/text/utf8.h"

namespace kv::text {
namespace {

bool is_high_surrogate(char32_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

// Converts up to the first 0 unit; a lone surrogate becomes `replacement`, or fails the whole
// conversion when there is none.
std::optional<std::string> convert(std::u16string_view text, std::optional<char32_t> replacement) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size() && text[i] != 0; ++i) {
    char32_t cp = text[i];
    if (is_high_surrogate(cp) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // 0xd83d 0xde00 gives 0x10000 + 0xf400 + 0x200 = U+1F600. The ++i consumes the low half, so
      // the loop's own step moves past the pair.
      cp = 0x10000 + ((cp - 0xd800) << 10) + (text[++i] - 0xdc00);
    } else if (is_high_surrogate(cp) || is_low_surrogate(cp)) {
      if (!replacement) return std::nullopt;
      cp = *replacement;
    }
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

std::u16string utf8_to_utf16(std::string_view text) {
  // Repaired first, so the decoding below only meets well-formed sequences.
  const std::string valid = to_valid_utf8(text);
  std::u16string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    // The lead byte alone settles the length only because the text was repaired; on raw input
    // valid[i + k] could run past the end.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3f);
    i += length;
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xf600: its top ten bits, 0x3d, give 0xd83d and its low ten,
      // 0x200, give 0xde00.
      out += static_cast<char16_t>(0xd800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xdc00 + ((cp - 0x10000) & 0x3ff));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view text) { return convert(text, std::nullopt); }

// The dereference is sound because convert returns nullopt only when it has no replacement.
std::string utf16_to_utf8_lossy(std::u16string_view text) { return *convert(text, char32_t{0xfffd}); }

}  // namespace kv::text
