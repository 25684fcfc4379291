/*
 * Builds and parses the hand-over text: the starting process joins its addresses under a header
 * line, the listener splits them again, and the short reply tells the sender whether they were
 * taken.
 */
#include "main/single_instance/single_instance_protocol.h"

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"

namespace kv {

std::string handover_request(const std::vector<std::string>& urls) {
  std::string request(kHandoverHeader);
  request += '\n';
  for (size_t i = 0; i < urls.size(); ++i) {
    // Newlines go between addresses only, so "a" and "b" give the header, "a" and "b" on three
    // lines. With no addresses the final newline leaves one empty line, which the parser passes to
    // `to_url`.
    if (i > 0) request += '\n';
    request += urls[i];
  }
  request += '\n';
  return request;
}

std::optional<std::vector<std::string>> parse_handover_request(
    std::string_view bytes, const std::function<std::optional<std::string>(std::string_view)>& to_url) {
  if (bytes.empty() || !text::is_valid_utf8(bytes)) return std::nullopt;
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, end == std::string_view::npos ? end : end - start);
    // A last line without a newline keeps its "\r".
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (lines.empty() || lines[0] != kHandoverHeader) return std::nullopt;
  std::vector<std::string> urls;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (std::optional<std::string> url = to_url(lines[i])) urls.push_back(std::move(*url));
  }
  // A valid header with no usable line gives an empty list, not none, so it still counts as a
  // request.
  return urls;
}

bool is_handover_accepted(std::string_view reply) {
  return text::is_valid_utf8(reply) && text::trim_white_space(reply) == "ok";
}

}  // namespace kv
