// A hand-written recursive-descent reader: the profile files hold megabytes of history, and a
// reader that validates UTF-8 in bulk and copies unescaped runs whole keeps a full profile load
// within a few milliseconds. Nesting is bounded by kMaxDepth or the depth the reader asks for.
#include "base/json/cursor.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/json/strict_reader.h"
#include "base/json/utf8_sequence.h"
#include "base/text/utf16.h"

namespace kv::json {
namespace {

using detail::kPlainStringByte;
using detail::utf8_sequence;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


}  // namespace

Cursor::Cursor(std::string_view text, std::size_t max_depth)
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    error_ = "invalid JSON: byte-order mark";
  } else if (!text.empty() && std::memchr(text.data(), 0, text.size()) != nullptr) {
    error_ = "invalid JSON: NUL byte";
  }
}

bool Cursor::fail(std::string_view what) {
  if (error_.empty()) {
    error_ = "invalid JSON at byte " + std::to_string(p_ - begin_) + ": ";
    error_.append(what);
  }
  return false;
}

void Cursor::skip_white_space() {
  while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

bool Cursor::literal(const char* word, std::size_t length) {
  if (static_cast<std::size_t>(end_ - p_) < length || std::memcmp(p_, word, length) != 0) {
    return fail("invalid literal");
  }
  p_ += length;
  return true;
}

bool Cursor::set_error(std::string text) {
  if (error_.empty()) error_ = std::move(text);
  return false;
}

Cursor::Next Cursor::peek() {
  if (!ok()) return Next::kInvalid;
  skip_white_space();
  if (p_ == end_) return Next::kInvalid;
  switch (*p_) {
    case '{': return Next::kObject;
    case '[': return Next::kArray;
    case '"': return Next::kString;
    case 't':
    case 'f': return Next::kBool;
    case 'n': return Next::kNull;
    default: return (*p_ == '-' || is_digit(*p_)) ? Next::kNumber : Next::kInvalid;
  }
}

bool Cursor::read_value(Value& out) {
  switch (peek()) {
    case Next::kObject: return parse_object(out);
    case Next::kArray: return parse_array(out);
    case Next::kString: {
      std::string s;
      if (!read_string(s)) return false;
      out.data = std::move(s);
      return true;
    }
    case Next::kBool: {
      bool b = false;
      if (!read_bool(b)) return false;
      out.data = b;
      return true;
    }
    case Next::kNull: out.data = Null{}; return read_null();
    case Next::kNumber: return read_number(out);
    case Next::kInvalid: break;
  }
  if (!ok()) return false;
  return fail(p_ == end_ ? "unexpected end of text" : "invalid value");
}

bool Cursor::read_bool(bool& out) {
  if (peek() != Next::kBool) return fail("expected a boolean");
  out = *p_ == 't';
  return out ? literal("true", 4) : literal("false", 5);
}

bool Cursor::read_null() {
  if (peek() != Next::kNull) return fail("expected null");
  return literal("null", 4);
}

bool Cursor::enter() {
  if (++depth_ > max_depth_) return fail("nesting too deep");
  ++p_;
  return true;
}

bool Cursor::begin_object(Container& c) {
  if (peek() != Next::kObject) return fail("expected an object");
  c.first = true;
  return enter();
}

bool Cursor::begin_array(Container& c) {
  if (peek() != Next::kArray) return fail("expected an array");
  c.first = true;
  return enter();
}

// Consumes the separator before the next entry, or the closer; true when an entry follows.
bool Cursor::next_in(Container& c, char closer) {
  if (!ok()) return false;
  skip_white_space();
  if (p_ == end_) return fail("unterminated container");
  if (*p_ == closer && c.first) {
    ++p_;
    --depth_;
    return false;
  }
  if (!c.first) {
    if (*p_ == closer) {
      ++p_;
      --depth_;
      return false;
    }
    if (*p_ != ',') return fail(closer == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
    ++p_;
    skip_white_space();
  }
  c.first = false;
  return true;
}

bool Cursor::next_member(Container& c, std::string& key) {
  if (!next_in(c, '}')) return false;
  if (p_ == end_ || *p_ != '"') return fail("expected a string key");
  key.clear();
  if (!read_string(key)) return false;
  skip_white_space();
  if (p_ == end_ || *p_ != ':') return fail("expected ':'");
  ++p_;
  return true;
}

bool Cursor::next_element(Container& c) { return next_in(c, ']'); }

bool Cursor::parse_array(Value& out) {
  Array array;
  Container c;
  if (!begin_array(c)) return false;
  while (next_element(c)) {
    array.emplace_back();
    if (!read_value(array.back())) return false;
  }
  if (!ok()) return false;
  out.data = std::move(array);
  return true;
}

bool Cursor::parse_object(Value& out) {
  Object object;
  // Records have a handful of members: one allocation instead of three growths.
  object.reserve(4);
  Container c;
  if (!begin_object(c)) return false;
  std::string key;
  while (next_member(c, key)) {
    object.push_back(Member{std::move(key), Value{}});
    if (!read_value(object.back().value)) return false;
  }
  if (!ok()) return false;
  out.data = std::move(object);
  return true;
}

bool Cursor::finish() {
  if (!ok()) return false;
  skip_white_space();
  if (p_ != end_) return fail("trailing characters");
  return true;
}

bool Cursor::parse_hex4(uint32_t& out) {
  if (end_ - p_ < 4) return fail("short \\u escape");
  out = 0;
  for (int i = 0; i < 4; ++i) {
    int v = hex_value(p_[i]);
    if (v < 0) return fail("invalid \\u escape");
    out = out * 16 + static_cast<uint32_t>(v);
  }
  p_ += 4;
  return true;
}

// At the character after the reverse solidus.
bool Cursor::parse_escape(std::string& out) {
  if (p_ == end_) return fail("unterminated escape");
  char c = *p_++;
  switch (c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: --p_; return fail("invalid escape");
  }
  uint32_t unit = 0;
  if (!parse_hex4(unit)) return false;
  if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone low surrogate");
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    uint32_t low = 0;
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return fail("lone high surrogate");
    p_ += 2;
    if (!parse_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail("high surrogate without a low one");
    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  text::append_utf8(out, static_cast<char32_t>(unit));
  return true;
}

bool Cursor::read_string(std::string& out) {
  if (peek() != Next::kString) return fail("expected a string");
  ++p_;  // opening quote
  for (;;) {
    const char* run = p_;
    while (p_ < end_ && kPlainStringByte[static_cast<unsigned char>(*p_)]) ++p_;
    out.append(run, static_cast<std::size_t>(p_ - run));
    if (p_ == end_) return fail("unterminated string");
    unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      ++p_;
      if (!parse_escape(out)) return false;
    } else if (c < 0x20) {
      return fail("control character in a string");
    } else {
      auto* u = reinterpret_cast<const unsigned char*>(p_);
      std::size_t length = utf8_sequence(u, reinterpret_cast<const unsigned char*>(end_));
      if (length == 0) return fail("invalid UTF-8");
      out.append(p_, length);
      p_ += length;
    }
  }
}

bool Cursor::read_number(Value& out) {
  if (peek() != Next::kNumber) return fail("invalid value");
  const char* start = p_;
  bool negative = false;
  if (p_ < end_ && *p_ == '-') {
    negative = true;
    ++p_;
  }
  if (p_ == end_ || !is_digit(*p_)) return fail("invalid value");
  const char* int_start = p_;
  if (*p_ == '0') {
    ++p_;
  } else {
    while (p_ < end_ && is_digit(*p_)) ++p_;
  }
  const char* int_end = p_;
  bool integral = true;
  if (p_ < end_ && *p_ == '.') {
    integral = false;
    ++p_;
    if (p_ == end_ || !is_digit(*p_)) return fail("digit expected after '.'");
    while (p_ < end_ && is_digit(*p_)) ++p_;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    integral = false;
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !is_digit(*p_)) return fail("digit expected in the exponent");
    while (p_ < end_ && is_digit(*p_)) ++p_;
  }
  if (integral && store_integer(out, negative, int_start, int_end)) return true;
  return store_double(out, start);
}

// False when the integer does not fit 64 bits (it is then read as a double).
bool Cursor::store_integer(Value& out, bool negative, const char* digits, const char* digits_end) {
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits, digits_end, magnitude);
  if (ec != std::errc() || end != digits_end) return false;
  if (!negative || magnitude == 0) {
    out.data = magnitude;
    return true;
  }
  if (magnitude > uint64_t{1} << 63) return false;
  out.data = static_cast<int64_t>(0 - magnitude);
  return true;
}

bool Cursor::store_double(Value& out, const char* start) {
  // from_chars does not take a leading '+' and is independent of the C locale.
  double value = 0;
  auto [end, ec] = std::from_chars(start, p_, value);
  if (ec == std::errc() && end == p_) {
    out.data = value;
    return true;
  }
  if (ec == std::errc::result_out_of_range && underflows(start)) {
    out.data = *start == '-' ? -0.0 : 0.0;
    return true;
  }
  return fail("number out of range");
}

// Whether the out-of-range number in [start, p_) is too small rather than too large: its
// decimal order of magnitude (position of the first non-zero digit plus the exponent) is
// negative.
bool Cursor::underflows(const char* start) const {
  const char* q = start;
  if (*q == '-') ++q;
  int64_t order = 0;
  bool seen_nonzero = false;
  bool after_point = false;
  for (; q < p_ && *q != 'e' && *q != 'E'; ++q) {
    if (*q == '.') {
      after_point = true;
      continue;
    }
    if (!seen_nonzero && *q != '0') seen_nonzero = true;
    if (seen_nonzero && !after_point) ++order;
    if (!seen_nonzero && after_point) --order;
  }
  int64_t exponent = 0;
  if (q < p_) {
    ++q;
    bool negative = *q == '-';
    if (*q == '-' || *q == '+') ++q;
    for (; q < p_; ++q) {
      if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
    }
    if (negative) exponent = -exponent;
  }
  return order + exponent < 0;
}

}  // namespace kv::json
