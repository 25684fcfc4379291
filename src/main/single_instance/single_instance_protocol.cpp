/*
 * Builds and reads the text of a hand-over request and recognises the two replies, without
 * touching a socket. Both builders finish in append_lines, and the keyed one writes the output of
 * encode_profile_key as its second line, which parse_handover_request hands to decode_profile_key.
 * Encoder and decoder share is_plain_key_byte, so a change there alters both directions at once. A
 * bad header or key refuses the whole request, while an address that `to_url` turns down is just
 * left out.
 */
#include "main/single_instance/single_instance_protocol.h"

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"

namespace kv {

namespace {

// An empty list still adds one "\n", so the request then ends in an empty line, which
// parse_handover_request passes to `to_url` like an address.
void append_lines(std::string& request, const std::vector<std::string>& urls) {
  for (size_t i = 0; i < urls.size(); ++i) {
    if (i > 0) request += '\n';
    request += urls[i];
  }
  request += '\n';
}

bool is_plain_key_byte(unsigned char byte) { return byte >= '!' && byte <= '~' && byte != '%'; }

// Lower-case digits give -1, so "%C3" is read but "%c3" is refused and a key keeps one spelling.
int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

bool reads_as(std::string_view reply, std::string_view word) {
  return text::is_valid_utf8(reply) && text::trim_white_space(reply) == word;
}

}  // namespace

std::string handover_request(const std::vector<std::string>& urls) {
  std::string request(kHandoverHeader);
  request += '\n';
  append_lines(request, urls);
  return request;
}

std::string keyed_handover_request(std::string_view key, const std::vector<std::string>& urls) {
  std::string request(kKeyedHandoverHeader);
  request += '\n';
  request += encode_profile_key(key);
  request += '\n';
  append_lines(request, urls);
  return request;
}

// "/a b%" becomes "/a%20b%25". An empty key gives an empty line, which decode_profile_key refuses,
// so a keyed request needs a key that is not empty.
std::string encode_profile_key(std::string_view key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line;
  line.reserve(key.size());
  for (const char c : key) {
    // Unsigned, so that 0xC3 splits into the digit indexes 12 and 3; a negative char would index
    // before the table.
    const auto byte = static_cast<unsigned char>(c);
    if (is_plain_key_byte(byte)) {
      line += c;
    } else {
      line += '%';
      line += kDigits[byte >> 4];
      line += kDigits[byte & 0xF];
    }
  }
  return line;
}

std::optional<std::string> decode_profile_key(std::string_view line) {
  if (line.empty()) return std::nullopt;
  std::string key;
  for (size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (is_plain_key_byte(byte)) {
      key += line[i];
      continue;
    }
    // Both digits must lie inside the line: in "a%2" the "%" is at 1 and 1 + 2 reaches the size 3,
    // so the escape is cut short.
    if (byte != '%' || i + 2 >= line.size()) return std::nullopt;
    const int high = hex_value(line[i + 1]);
    const int low = hex_value(line[i + 2]);
    // One spelling per key: a byte that stands for itself is never escaped.
    if (high < 0 || low < 0 || is_plain_key_byte(static_cast<unsigned char>(high * 16 + low))) return std::nullopt;
    key += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return key;
}

std::optional<HandoverRequest> parse_handover_request(
    std::string_view bytes, const std::function<std::optional<std::string>(std::string_view)>& to_url) {
  if (bytes.empty() || !text::is_valid_utf8(bytes)) return std::nullopt;
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Stops once `start` reaches the end, so the final "\n" of a request adds no empty line after
  // it.
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, end == std::string_view::npos ? end : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (lines.empty()) return std::nullopt;
  HandoverRequest request;
  size_t first_address = 1;
  if (lines[0] == kKeyedHandoverHeader) {
    if (lines.size() < 2) return std::nullopt;
    request.key = decode_profile_key(lines[1]);
    if (!request.key) return std::nullopt;
    first_address = 2;
  } else if (lines[0] != kHandoverHeader) {
    return std::nullopt;
  }
  for (size_t i = first_address; i < lines.size(); ++i) {
    if (std::optional<std::string> url = to_url(lines[i])) request.urls.push_back(std::move(*url));
  }
  return request;
}

bool is_handover_accepted(std::string_view reply) { return reads_as(reply, "ok"); }

bool is_other_profile_reply(std::string_view reply) { return reads_as(reply, "other"); }

}  // namespace kv
