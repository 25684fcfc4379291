// Percent-encoding tables shared by the parser and the public encode helpers. Internal to src/base/url.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/url/url.h"

namespace kv::url {

// One flag per byte value: set when the byte is percent-encoded.
struct EncodeTable {
  bool member[256];
  bool contains(unsigned char c) const { return member[c]; }
};

namespace detail {

constexpr void add(EncodeTable& t, std::string_view chars) {
  for (char ch : chars) {
    auto c = static_cast<unsigned char>(ch);
    t.member[c] = true;
  }
}

// One table per EncodeSet in its declared order, then encodeURIComponent's. Each set is its
// predecessor plus a few characters, as the standard defines them.
constexpr std::array<EncodeTable, 9> make_tables() {
  std::array<EncodeTable, 9> t{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c > 0x7E) t[0].member[c] = true;
  }
  t[1] = t[0];
  add(t[1], " \"<>`");  // fragment
  t[2] = t[0];
  add(t[2], " \"#<>");  // query
  t[3] = t[2];
  add(t[3], "'");  // special query
  t[4] = t[2];
  add(t[4], "?^`{}");  // path
  t[5] = t[4];
  add(t[5], "/:;=@[\\]|");  // userinfo
  t[6] = t[5];
  add(t[6], "$%&+,");  // component
  t[7] = t[6];
  add(t[7], "!'()~");  // application/x-www-form-urlencoded
  // encodeURIComponent keeps only alphanumerics and - _ . ! ~ * ' ( ).
  for (int c = 0; c < 256; ++c) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    for (char k : std::string_view("-_.!~*'()")) keep = keep || c == k;
    t[8].member[c] = !keep;
  }
  return t;
}

inline constexpr std::array<EncodeTable, 9> kTables = make_tables();

}  // namespace detail

static_assert(static_cast<int>(EncodeSet::kForm) == 7, "EncodeSet indexes detail::kTables");

inline const EncodeTable& encode_table(EncodeSet set) { return detail::kTables[static_cast<int>(set)]; }
inline const EncodeTable& uri_component_table() { return detail::kTables[8]; }

// Appends `c`, percent-encoded ("%XX", upper-case) when it is in `table`.
inline void append_encoded(std::string& out, unsigned char c, const EncodeTable& table) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (table.contains(c)) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  } else {
    out += static_cast<char>(c);
  }
}

// Appends `run`, percent-encoding the bytes in `table`; unencoded stretches are copied in one go.
inline void append_encoded_run(std::string& out, std::string_view run, const EncodeTable& table) {
  size_t start = 0;
  for (size_t i = 0; i < run.size(); ++i) {
    auto c = static_cast<unsigned char>(run[i]);
    if (!table.contains(c)) continue;
    out.append(run.data() + start, i - start);
    append_encoded(out, c, table);
    start = i + 1;
  }
  out.append(run.data() + start, run.size() - start);
}

}  // namespace kv::url
