// The standard's percent-encode sets and the encode/decode helpers built on them.
#include "base/url/percent_encoding.h"

#include <string_view>

namespace kv::url {
namespace {

// Returns -1 for anything that is not a hex digit, which percent_decode tests with ">= 0".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string encode_with(std::string_view input, const EncodeTable& table) {
  std::string out;
  out.reserve(input.size());
  append_encoded_run(out, input, table);
  return out;
}

}  // namespace

std::string percent_encode(std::string_view input, EncodeSet set) { return encode_with(input, encode_table(set)); }

std::string encode_uri_component(std::string_view input) { return encode_with(input, uri_component_table()); }

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    int hi = 0;
    int lo = 0;
    // The bound ensures that both digits exist. A cut-off "%4" or a malformed "%zz" is copied as
    // it stands.
    if (input[i] == '%' && i + 2 < input.size() && (hi = hex_value(input[i + 1])) >= 0 &&
        (lo = hex_value(input[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      // Together with the loop's own step this passes the whole escape. Decoded bytes are not
      // scanned again, so "%2541" gives "%41", not "A".
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

}  // namespace kv::url
