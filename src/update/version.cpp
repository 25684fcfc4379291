/*
 * Orders version texts by turning each into a list of numbers, and separately filters a text for
 * use in a file name. A comparison parses both sides, pads the lists to one length and walks them
 * from the left, so the pre-release flag counts only when all numbers agree. Unreadable pieces
 * become zeros instead of errors.
 */
#include "update/version.h"

#include <algorithm>
#include <charconv>

#include "base/text/unicode_text.h"

namespace kv {

namespace {

uint64_t read_piece(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return 0;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // from_chars stops at the first non-digit without an error; the end check is what makes "1x"
  // give 0 and not 1.
  if (error != std::errc() || end != piece.data() + piece.size()) return 0;
  return value;
}

}  // namespace

ParsedVersion parse_version(std::string_view text) {
  text = text::trim_white_space(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  ParsedVersion version;
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.prerelease = true;
    text = text.substr(0, dash);
  }
  for (;;) {
    const std::size_t dot = text.find('.');
    // With no dot left, substr takes the whole rest, so even an empty text stores one piece before
    // the loop ends.
    version.parts.push_back(read_piece(text.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return version;
}

bool version_is_newer(std::string_view candidate, std::string_view current) {
  ParsedVersion a = parse_version(candidate);
  ParsedVersion b = parse_version(current);
  const std::size_t length = std::max<std::size_t>({a.parts.size(), b.parts.size(), 3});
  a.parts.resize(length, 0);
  b.parts.resize(length, 0);
  for (std::size_t i = 0; i < length; ++i) {
    if (a.parts[i] != b.parts[i]) return a.parts[i] > b.parts[i];
  }
  // "1.2" against "1.2.0-beta" gets here with 1, 2, 0 on both sides and gives true.
  return !a.prerelease && b.prerelease;
}

std::string sanitize_version_for_filename(std::string_view text) {
  constexpr std::size_t kMaxKept = 40;
  std::string kept;
  for (char c : text) {
    if (kept.size() == kMaxKept) break;
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '-';
    if (allowed) kept.push_back(c);
  }
  return kept;
}

}  // namespace kv
