// The standard's percent-encode sets and the encode/decode helpers built on them.
#include "base/url/percent_encoding.h"

#include <array>
#include <string_view>

namespace kv::url {
namespace {

constexpr void add(EncodeTable& t, std::string_view chars) {
  for (char ch : chars) {
    auto c = static_cast<unsigned char>(ch);
    t.bits[c >> 6] |= uint64_t{1} << (c & 63);
  }
}

// Each set is its predecessor plus a few characters, as the standard defines them.
constexpr std::array<EncodeTable, 9> make_tables() {
  std::array<EncodeTable, 9> t{};
  EncodeTable c0{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c > 0x7E) c0.bits[c >> 6] |= uint64_t{1} << (c & 63);
  }
  EncodeTable fragment = c0;
  add(fragment, " \"<>`");
  EncodeTable query = c0;
  add(query, " \"#<>");
  EncodeTable special_query = query;
  add(special_query, "'");
  EncodeTable path = query;
  add(path, "?^`{}");
  EncodeTable userinfo = path;
  add(userinfo, "/:;=@[\\]|");
  EncodeTable component = userinfo;
  add(component, "$%&+,");
  EncodeTable form = component;
  add(form, "!'()~");
  // encodeURIComponent keeps only alphanumerics and - _ . ! ~ * ' ( ).
  EncodeTable uri_component{};
  for (int c = 0; c < 256; ++c) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) uri_component.bits[c >> 6] |= uint64_t{1} << (c & 63);
  }
  for (char ch : std::string_view("-_.!~*'()")) {
    auto c = static_cast<unsigned char>(ch);
    uri_component.bits[c >> 6] &= ~(uint64_t{1} << (c & 63));
  }
  t[0] = c0;
  t[1] = fragment;
  t[2] = query;
  t[3] = special_query;
  t[4] = path;
  t[5] = userinfo;
  t[6] = component;
  t[7] = form;
  t[8] = uri_component;
  return t;
}

constexpr std::array<EncodeTable, 9> kTables = make_tables();

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string encode_with(std::string_view input, const EncodeTable& table) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) append_encoded(out, static_cast<unsigned char>(c), table);
  return out;
}

}  // namespace

const EncodeTable& encode_table(EncodeSet set) {
  switch (set) {
    case EncodeSet::kC0Control: return kTables[0];
    case EncodeSet::kFragment: return kTables[1];
    case EncodeSet::kQuery: return kTables[2];
    case EncodeSet::kSpecialQuery: return kTables[3];
    case EncodeSet::kPath: return kTables[4];
    case EncodeSet::kUserinfo: return kTables[5];
    case EncodeSet::kComponent: return kTables[6];
    case EncodeSet::kForm: return kTables[7];
  }
  return kTables[0];
}

std::string percent_encode(std::string_view input, EncodeSet set) { return encode_with(input, encode_table(set)); }

std::string encode_uri_component(std::string_view input) { return encode_with(input, kTables[8]); }

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    int hi = 0;
    int lo = 0;
    if (input[i] == '%' && i + 2 < input.size() && (hi = hex_value(input[i + 1])) >= 0 &&
        (lo = hex_value(input[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

}  // namespace kv::url
