// Feeds arbitrary bytes to the CBOR reader of COSE keys and to the unwrapping of the byte
// string a security key's assertion comes in. What must hold for every input:
// - an item read ends inside the input, nests at most 17 levels and holds at most 1,024
//   entries per map; the same bytes with others after them read the same item to the same
//   end, and the bytes cut one short of that end read nothing;
// - an item read, written back canonically, reads back equal and to its whole length;
// - the unwrapped byte string is the one the reader finds at the start, whenever that one is
//   not empty and not tagged, and the reader finds a byte string wherever unwrapping gives bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/cbor/cbor_byte_string.h"
#include "common/fuzz_check.h"
#include "webauthn/cbor_reader.h"

namespace {

using kv::CborItem;
using kv::fuzz::check;

bool same(const CborItem& a, const CborItem& b) {
  if (a.value.index() != b.value.index()) return false;
  if (const auto* i = a.as_int()) return *i == *b.as_int();
  if (const auto* bytes = a.as_bytes()) return *bytes == *b.as_bytes();
  if (const auto* map = a.as_map()) {
    const auto& other = *b.as_map();
    if (map->size() != other.size()) return false;
    for (std::size_t i = 0; i < map->size(); ++i) {
      if (!same((*map)[i].key, other[i].key) || !same((*map)[i].value, other[i].value)) return false;
    }
  }
  return true;  // two Others
}

// Levels of maps (1 for a map of scalars), checking the entry limit on the way.
int check_shape(const CborItem& item) {
  const auto* map = item.as_map();
  if (!map) return 0;
  check(map->size() <= 1024);
  int deepest = 0;
  for (const kv::CborEntry& entry : *map) {
    deepest = std::max({deepest, check_shape(entry.key), check_shape(entry.value)});
  }
  return deepest + 1;
}

void head(std::vector<uint8_t>& out, uint8_t major, uint64_t argument) {
  const uint8_t type = static_cast<uint8_t>(major << 5);
  if (argument < 24) {
    out.push_back(static_cast<uint8_t>(type | argument));
    return;
  }
  int size = argument <= 0xff ? 1 : argument <= 0xffff ? 2 : argument <= 0xffffffffULL ? 4 : 8;
  out.push_back(static_cast<uint8_t>(type | (size == 1 ? 24 : size == 2 ? 25 : size == 4 ? 26 : 27)));
  for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(argument >> (8 * i)));
}

// Canonical CBOR of an item; what the reader reads past (an Other) is written as null.
void encode(const CborItem& item, std::vector<uint8_t>& out) {
  if (const auto* i = item.as_int()) {
    if (*i >= 0) {
      head(out, 0, static_cast<uint64_t>(*i));
    } else {
      head(out, 1, static_cast<uint64_t>(-1 - *i));
    }
  } else if (const auto* bytes = item.as_bytes()) {
    head(out, 2, bytes->size());
    out.insert(out.end(), bytes->begin(), bytes->end());
  } else if (const auto* map = item.as_map()) {
    head(out, 5, map->size());
    for (const kv::CborEntry& entry : *map) {
      encode(entry.key, out);
      encode(entry.value, out);
    }
  } else {
    out.push_back(0xf6);
  }
}

void check_item(std::span<const uint8_t> input) {
  std::size_t end = 0;
  const std::optional<CborItem> item = kv::cbor_decode_item(input, end, 0);
  if (!item) return;
  check(end >= 1 && end <= input.size());
  check(check_shape(*item) <= 17);

  std::vector<uint8_t> longer(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(end));
  longer.insert(longer.end(), {0xff, 0x00, 0x5b});
  std::size_t longer_end = 0;
  const auto again = kv::cbor_decode_item(longer, longer_end, 0);
  check(again && longer_end == end && same(*again, *item));
  std::size_t cut_end = 0;
  check(!kv::cbor_decode_item(input.first(end - 1), cut_end, 0));

  std::vector<uint8_t> written;
  encode(*item, written);
  std::size_t written_end = 0;
  const auto reread = kv::cbor_decode_item(written, written_end, 0);
  check(reread && written_end == written.size() && same(*reread, *item));
}

void check_unwrap(std::span<const uint8_t> input) {
  const std::vector<uint8_t> unwrapped = kv::cbor::unwrap_byte_string(input);
  std::size_t end = 0;
  const std::optional<CborItem> item = kv::cbor_decode_item(input, end, 0);
  // The reader reads through tags; the answers' wrapping has none.
  const bool tagged = !input.empty() && (input[0] >> 5) == 6;
  const std::vector<uint8_t>* bytes = item && !tagged ? item->as_bytes() : nullptr;
  if (bytes && !bytes->empty()) check(unwrapped == *bytes);
  if (!unwrapped.empty()) check(bytes && *bytes == unwrapped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  check_item(input);
  check_unwrap(input);
  return 0;
}
