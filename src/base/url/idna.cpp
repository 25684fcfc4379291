// Domain to ASCII and back: UTS #46 processing with the options the URL standard fixes
// (non-transitional, CheckBidi and CheckJoiners on; no STD3 rules, hyphen checks or DNS length
// checks; invalid Punycode is an error). Mapping and status come from the current Unicode tables
// (idna_table.h); ICU gives normalisation, combining marks, joining types and bidi classes.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <optional>
#include <string>
#include <vector>

#include "base/url/idna_table.h"
#include "base/url/punycode.h"
#include "base/url/url.h"

namespace kv::url {
namespace {

// Runs on the finished ASCII result, after mapping and Punycode encoding, so a character that
// mapping produced is caught as well as one that was typed. With '%' in the list, an escape still
// undecoded at this point fails the domain.
bool is_forbidden_domain_code_point(unsigned char c) {
  switch (c) {
    case ' ': case '#': case '%': case '/': case ':': case '<': case '>': case '?': case '@': case '[':
    case '\\': case ']': case '^': case '|': case 0x7F:
      return true;
    default:
      return c < 0x20;
  }
}

// Ill-formed bytes become U+FFFD rather than being dropped. UTS #46 disallows that code point, so
// broken UTF-8 makes the label check fail instead of quietly yielding a different domain.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  // U8_NEXT_OR_FFFD advances `i` itself, by one to four bytes, so the loop header has no
  // increment.
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, length, c);
    out += static_cast<char32_t>(c);
  }
  return out;
}

// U8_APPEND_UNSAFE checks nothing, so the text must hold only valid code points. Labels from
// process() qualify: decode_utf8 substitutes U+FFFD for bad input, and punycode_decode refuses
// surrogates and values above 0x10FFFF.
void append_utf8(std::string& out, std::u32string_view text) {
  for (char32_t c : text) {
    char buffer[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, c);
    out.append(buffer, static_cast<size_t>(n));
  }
}

// The instance belongs to ICU and must not be deleted. It is looked up once, and a failed lookup
// is remembered as null too, so both callers test for null before use.
const icu::Normalizer2* nfc() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return instance;
}

// ICU strings are UTF-16: a code point above U+FFFF is appended as a surrogate pair, which
// from_icu joins again.
icu::UnicodeString to_icu(std::u32string_view text) {
  icu::UnicodeString out;
  for (char32_t c : text) out.append(static_cast<UChar32>(c));
  return out;
}

std::u32string from_icu(const icu::UnicodeString& text) {
  std::u32string out;
  // Steps by code point, not by UTF-16 unit: U+1F600 occupies two units but gives one char32_t.
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) out += static_cast<char32_t>(text.char32At(i));
  return out;
}

std::optional<std::u32string> normalize(std::u32string_view text) {
  const icu::Normalizer2* n = nfc();
  if (n == nullptr) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = n->normalize(to_icu(text), status);
  if (U_FAILURE(status)) return std::nullopt;
  return from_icu(out);
}

// A missing normalizer or an ICU error counts as "not normalised", so the label is refused rather
// than let through. The status is read last because isNormalized sets it.
bool is_normalized(std::u32string_view text) {
  const icu::Normalizer2* n = nfc();
  UErrorCode status = U_ZERO_ERROR;
  return n != nullptr && n->isNormalized(to_icu(text), status) && U_SUCCESS(status);
}

// The mapping step: ignored code points go, mapped ones are replaced, everything else (valid,
// deviation, disallowed) stays for the validity check to judge.
std::u32string map_code_points(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    const IdnaEntry entry = idna_entry(c);
    if (entry.status == IdnaStatus::kIgnored) continue;
    if (entry.status == IdnaStatus::kMapped) {
      // A mapping can hold several code points, so the output may grow beyond the reserved size.
      out.append(entry.mapping.begin(), entry.mapping.end());
    } else {
      // Non-transitional processing shows here: a deviation such as U+00DF is kept, not replaced
      // by "ss".
      out += c;
    }
  }
  return out;
}

// Covers the three general categories of combining marks. A label may not begin with one, as it
// would attach to whatever precedes the label.
bool is_mark(char32_t c) {
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// Canonical combining class 9 is the one Unicode assigns to viramas.
bool is_virama(char32_t c) { return u_getCombiningClass(static_cast<UChar32>(c)) == 9; }

int joining_type(char32_t c) { return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_JOINING_TYPE); }

// The contextual rules for the two joiners: after a virama, or (zero width non-joiner only)
// between a left- or dual-joining and a right- or dual-joining letter, transparent ones aside.
bool joiner_allowed(std::u32string_view label, size_t at) {
  // This rule serves both joiners. U+200D has no other way to be accepted, which is why the next
  // line turns it away.
  if (at > 0 && is_virama(label[at - 1])) return true;
  if (label[at] != 0x200C) return false;
  size_t before = at;
  while (before > 0 && joining_type(label[before - 1]) == U_JT_TRANSPARENT) --before;
  // Only transparent characters, or none, stand to the left, so there is no letter to join with.
  if (before == 0) return false;
  const int left = joining_type(label[before - 1]);
  if (left != U_JT_LEFT_JOINING && left != U_JT_DUAL_JOINING) return false;
  // The same walk to the right, starting past the joiner itself.
  size_t after = at + 1;
  while (after < label.size() && joining_type(label[after]) == U_JT_TRANSPARENT) ++after;
  if (after == label.size()) return false;
  const int right = joining_type(label[after]);
  return right == U_JT_RIGHT_JOINING || right == U_JT_DUAL_JOINING;
}

// Judges one label after mapping and decoding. Empty labels pass, so a trailing dot or "a..b" is
// not an error here.
bool is_valid_label(std::u32string_view label, bool from_punycode) {
  // Other labels are slices of text that process() already normalised; a decoded label has not
  // been through that step and must prove to be in NFC already.
  if (from_punycode && !is_normalized(label)) return false;
  // process() has replaced each "xn--" label by its decoded form, so a prefix found now means that
  // the decoded text itself starts with "xn--".
  if (label.starts_with(U"xn--")) return false;
  if (!label.empty() && is_mark(label.front())) return false;
  for (size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c == '.') return false;
    const IdnaStatus status = idna_entry(c).status;
    // Mapped and ignored code points fail as well. Text that was typed had them replaced earlier,
    // but Punycode can still carry them: a label that decodes to U+00C4, which maps to U+00E4, is
    // refused.
    if (status != IdnaStatus::kValid && status != IdnaStatus::kDeviation) return false;
    if ((c == 0x200C || c == 0x200D) && !joiner_allowed(label, i)) return false;
  }
  return true;
}

int bidi_class(char32_t c) { return u_charDirection(static_cast<UChar32>(c)); }

// Arabic digits count too, so a domain without a single right-to-left letter can still come under
// the bidi rule.
bool is_rtl_class(int b) { return b == U_RIGHT_TO_LEFT || b == U_RIGHT_TO_LEFT_ARABIC || b == U_ARABIC_NUMBER; }

// The six conditions on each label of a domain that contains right-to-left text.
bool satisfies_bidi_rule(std::u32string_view label) {
  if (label.empty()) return true;
  // The first character fixes the label's direction. A label starting with a digit has none and
  // fails, so "1a" is refused once another label holds Hebrew text.
  const int first = bidi_class(label.front());
  const bool rtl = first == U_RIGHT_TO_LEFT || first == U_RIGHT_TO_LEFT_ARABIC;
  if (!rtl && first != U_LEFT_TO_RIGHT) return false;
  bool has_en = false, has_an = false;
  for (char32_t c : label) {
    const int b = bidi_class(c);
    const bool common = b == U_EUROPEAN_NUMBER || b == U_EUROPEAN_NUMBER_SEPARATOR || b == U_COMMON_NUMBER_SEPARATOR ||
                        b == U_EUROPEAN_NUMBER_TERMINATOR || b == U_OTHER_NEUTRAL || b == U_BOUNDARY_NEUTRAL ||
                        b == U_DIR_NON_SPACING_MARK;
    // Arabic digits are allowed in right-to-left labels only, and neither direction admits the
    // other's letters.
    const bool allowed = common || (rtl ? (b == U_RIGHT_TO_LEFT || b == U_RIGHT_TO_LEFT_ARABIC || b == U_ARABIC_NUMBER)
                                        : b == U_LEFT_TO_RIGHT);
    if (!allowed) return false;
    has_en = has_en || b == U_EUROPEAN_NUMBER;
    has_an = has_an || b == U_ARABIC_NUMBER;
  }
  // A right-to-left label may use European or Arabic digits, but not both.
  if (rtl && has_en && has_an) return false;
  // Trailing non-spacing marks are skipped, as the rule for the last character applies to the one
  // that carries them. A label ending in '-' fails, since a hyphen is a separator in either
  // direction.
  size_t end = label.size();
  while (end > 0 && bidi_class(label[end - 1]) == U_DIR_NON_SPACING_MARK) --end;
  if (end == 0) return false;
  const int last = bidi_class(label[end - 1]);
  if (rtl) return last == U_RIGHT_TO_LEFT || last == U_RIGHT_TO_LEFT_ARABIC || last == U_EUROPEAN_NUMBER || last == U_ARABIC_NUMBER;
  return last == U_LEFT_TO_RIGHT || last == U_EUROPEAN_NUMBER;
}

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Map, normalise, split, decode and validate: the labels in Unicode, or nullopt on any error.
std::optional<std::vector<std::u32string>> process(std::string_view domain) {
  // Mapping has to come before the split, because it can create dots: U+3002, the ideographic full
  // stop, maps to '.'.
  const auto normalized = normalize(map_code_points(decode_utf8(domain)));
  if (!normalized) return std::nullopt;
  std::vector<std::u32string> labels;
  // Empty pieces are kept: "a..b" gives "a", "" and "b", "a." ends with an empty label, and empty
  // text gives one empty label. Callers can therefore rejoin the labels with dots and lose
  // nothing.
  for (size_t start = 0;;) {
    const size_t dot = normalized->find(U'.', start);
    labels.emplace_back(normalized->substr(start, dot == std::u32string::npos ? std::u32string::npos : dot - start));
    if (dot == std::u32string::npos) break;
    start = dot + 1;
  }
  bool bidi_domain = false;
  for (std::u32string& label : labels) {
    bool from_punycode = false;
    // Mapping has already lower-cased the text, so "XN--" is recognised here too.
    if (label.starts_with(U"xn--")) {
      // Must come before the copy into a std::string, which would cut larger code points down to
      // one byte.
      if (!is_ascii(label)) return std::nullopt;
      std::string ascii(label.begin() + 4, label.end());
      auto decoded = punycode_decode(ascii);
      // Punycode that encodes nothing is refused: "xn--" decodes to an empty label and "xn--abc-"
      // to plain "abc".
      if (!decoded || decoded->empty() || is_ascii(*decoded)) return std::nullopt;
      label = std::move(*decoded);
      from_punycode = true;
    }
    if (!is_valid_label(label, from_punycode)) return std::nullopt;
    // One right-to-left character anywhere puts every label under the bidi rule, including labels
    // already passed, so that check needs a second loop.
    for (char32_t c : label) bidi_domain = bidi_domain || is_rtl_class(bidi_class(c));
  }
  if (bidi_domain) {
    for (const std::u32string& label : labels) {
      if (!satisfies_bidi_rule(label)) return std::nullopt;
    }
  }
  return labels;
}

bool is_ascii_text(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (is_ascii_text(domain)) {
    // An ASCII domain is only lower-cased: without STD3 rules UTS #46 maps nothing else in ASCII,
    // and "xn--" labels are taken as they are written, as the web does.
    result.assign(domain);
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
  } else {
    const auto labels = process(domain);
    if (!labels) return std::nullopt;
    for (size_t i = 0; i < labels->size(); ++i) {
      if (i > 0) result += '.';
      const std::u32string& label = (*labels)[i];
      // ASCII labels next to non-ASCII ones are written unchanged; only the others get the prefix
      // and the encoding.
      if (is_ascii(label)) {
        result.append(label.begin(), label.end());
        continue;
      }
      const auto encoded = punycode_encode(label);
      if (!encoded) return std::nullopt;
      result += "xn--" + *encoded;
    }
  }
  // Input that was not empty can end up so: a lone soft hyphen, U+00AD, is ignored by the mapping.
  if (result.empty()) return std::nullopt;
  // Checked on the result because mapping can bring in such characters: U+FF0F, the full-width
  // solidus, becomes '/'.
  for (char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

std::string domain_to_unicode(std::string_view domain) {
  const auto labels = process(domain);
  // A single bad label returns the whole domain as given, with its valid "xn--" labels undecoded
  // too. domain_to_ascii does not decode ASCII input, so a domain it accepted can still end here.
  if (!labels) return std::string(domain);
  std::string result;
  for (size_t i = 0; i < labels->size(); ++i) {
    if (i > 0) result += '.';
    append_utf8(result, (*labels)[i]);
  }
  return result;
}

}  // namespace kv::url
