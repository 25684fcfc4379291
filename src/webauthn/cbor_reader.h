// A minimal CBOR reader for COSE keys: integers, byte strings and maps are kept, every other
// item is read past. Bounded: at most 1,024 entries per map or array and 17 levels of nesting,
// and never a read outside the input. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace kv {

struct CborEntry;

struct CborItem {
  struct Other {};
  // A vector of a type still incomplete here; the accessors are defined once it is complete.
  using Map = std::vector<CborEntry>;
  // Int holds major types 0 and 1: every 64-bit argument fits, negated or not.
  std::variant<__int128, std::vector<uint8_t>, Map, Other> value;

  const __int128* as_int() const;
  const std::vector<uint8_t>* as_bytes() const;
  const Map* as_map() const;
};

struct CborEntry {
  CborItem key;
  CborItem value;
};

inline const __int128* CborItem::as_int() const { return std::get_if<__int128>(&value); }
inline const std::vector<uint8_t>* CborItem::as_bytes() const {
  return std::get_if<std::vector<uint8_t>>(&value);
}
inline const CborItem::Map* CborItem::as_map() const { return std::get_if<Map>(&value); }

// Decodes the item at `position`, moving it past the item; none on any failure.
std::optional<CborItem> cbor_decode_item(std::span<const uint8_t> input, std::size_t& position,
                                         int depth);

}  // namespace kv
