// Feeds arbitrary bytes to both ends of the single-instance handshake and checks what must hold
// for every input:
// - a request is taken exactly when it is valid UTF-8, not empty and its first line is the
//   keyless header, or the keyed one followed by a key line that decodes; every later line (one
//   "\r" before its "\n" dropped, no extra line after a final "\n") is passed on once, in order;
// - a key line decodes exactly when it is the encoding of what it decodes to, and any bytes as a
//   key encode to a line that decodes back to them;
// - the addresses and the key a second start sends come back out of its request unchanged;
// - a reply is accepted exactly when it is valid UTF-8 reading "ok" once trimmed of Unicode
//   white space.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/utf8.h"
#include "common/fuzz_check.h"
#include "main/single_instance/single_instance_protocol.h"

namespace {

using kv::fuzz::check;

std::vector<std::string> reference_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

bool is_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Code points of valid UTF-8 text.
std::vector<uint32_t> code_points(std::string_view text) {
  std::vector<uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t c = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

bool reference_accepted(std::string_view reply) {
  if (!kv::text::is_valid_utf8(reply)) return false;
  std::vector<uint32_t> points = code_points(reply);
  std::size_t begin = 0, end = points.size();
  while (begin < end && is_white_space(points[begin])) ++begin;
  while (end > begin && is_white_space(points[end - 1])) --end;
  return end - begin == 2 && points[begin] == 'o' && points[begin + 1] == 'k';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> passed;
  auto record = [&passed](std::string_view line) -> std::optional<std::string> {
    passed.emplace_back(line);
    if (line.empty()) return std::nullopt;
    return std::string(line);
  };
  const auto request = kv::parse_handover_request(bytes, record);
  const std::vector<std::string> lines = reference_lines(bytes);
  const bool keyed = !lines.empty() && lines[0] == kv::kKeyedHandoverHeader;
  const std::optional<std::string> key = keyed && lines.size() > 1 ? kv::decode_profile_key(lines[1]) : std::nullopt;
  const bool valid =
      kv::text::is_valid_utf8(bytes) && !lines.empty() && (lines[0] == kv::kHandoverHeader || key.has_value());
  check(request.has_value() == valid);
  if (valid) {
    const std::size_t first = keyed ? 2 : 1;
    check(passed == std::vector<std::string>(lines.begin() + first, lines.end()));
    std::vector<std::string> kept;
    for (const std::string& line : passed) {
      if (!line.empty()) kept.push_back(line);
    }
    check(request->urls == kept);
    check(request->key == key);
  }

  const std::optional<std::string> decoded = kv::decode_profile_key(bytes);
  check(!decoded || kv::encode_profile_key(*decoded) == bytes);
  check(bytes.empty() || kv::decode_profile_key(kv::encode_profile_key(bytes)) == std::string(bytes));

  // Addresses never hold a line break; each part of the input between NUL bytes is one.
  std::vector<std::string> urls;
  bool sendable = kv::text::is_valid_utf8(bytes);
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = bytes.find('\0', start);
    std::string_view part = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.find('\n') != std::string_view::npos || part.empty() || part.back() == '\r') sendable = false;
    urls.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (sendable) {
    const std::string sent = kv::handover_request(urls);
    auto identity = [](std::string_view line) -> std::optional<std::string> { return std::string(line); };
    const auto received = kv::parse_handover_request(sent, identity);
    check(received.has_value() && received->urls == urls && !received->key);
    const auto keyed_received = kv::parse_handover_request(kv::keyed_handover_request(bytes, urls), identity);
    check(keyed_received.has_value() && keyed_received->urls == urls && keyed_received->key == std::string(bytes));
  }

  check(kv::is_handover_accepted(bytes) == reference_accepted(bytes));
  return 0;
}
