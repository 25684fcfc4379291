/*
 * Decodes one CBOR item by recursive descent: the initial byte splits into a major type and a
 * length hint, the argument follows, and containers and tags call the decoder again one level
 * deeper. All levels share the caller's position, which moves forward as bytes are consumed and
 * may already have moved when a decode fails. A failure anywhere inside an item fails the whole
 * item.
 */
#include "webauthn/cbor_reader.h"

#include <utility>

namespace kv {
namespace {

constexpr int kDepthLimit = 17;
constexpr uint64_t kMostEntries = 1024;

std::optional<uint64_t> read_argument(std::span<const uint8_t> input, std::size_t& position,
                                      uint8_t info) {
  if (info < 24) return info;
  if (info > 27) return std::nullopt;  // indefinite lengths and stray breaks
  // Hints 24, 25, 26 and 27 mean 1, 2, 4 and 8 argument bytes, most significant first.
  const std::size_t size = std::size_t{1} << (info - 24);
  if (input.size() - position < size) return std::nullopt;
  uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | input[position + i];
  position += size;
  return value;
}

}  // namespace

std::optional<CborItem> cbor_decode_item(std::span<const uint8_t> input, std::size_t& position,
                                         int depth) {
  if (depth >= kDepthLimit) return std::nullopt;
  if (position >= input.size()) return std::nullopt;
  const uint8_t initial = input[position++];
  const uint8_t major = initial >> 5;
  const auto argument = read_argument(input, position, initial & 0x1f);
  if (!argument) return std::nullopt;
  switch (major) {
    case 0:
      return CborItem{static_cast<__int128>(*argument)};
    case 1:
      // An argument of 6 gives -7; the wide type is needed because the lowest value is -2^64.
      return CborItem{-1 - static_cast<__int128>(*argument)};
    case 2:
    case 3: {
      // Compared with what is left, not added to position first, so a huge length cannot wrap
      // round.
      if (*argument > input.size() - position) return std::nullopt;
      const std::size_t start = position;
      position += static_cast<std::size_t>(*argument);
      if (major == 3) return CborItem{CborItem::Other{}};
      return CborItem{std::vector<uint8_t>(input.begin() + static_cast<std::ptrdiff_t>(start),
                                           input.begin() + static_cast<std::ptrdiff_t>(position))};
    }
    case 4: {
      if (*argument > kMostEntries) return std::nullopt;
      for (uint64_t i = 0; i < *argument; ++i) {
        if (!cbor_decode_item(input, position, depth + 1)) return std::nullopt;
      }
      return CborItem{CborItem::Other{}};
    }
    case 5: {
      if (*argument > kMostEntries) return std::nullopt;
      CborItem::Map map;
      for (uint64_t i = 0; i < *argument; ++i) {
        auto key = cbor_decode_item(input, position, depth + 1);
        if (!key) return std::nullopt;
        auto value = cbor_decode_item(input, position, depth + 1);
        if (!value) return std::nullopt;
        map.push_back(CborEntry{std::move(*key), std::move(*value)});
      }
      return CborItem{std::move(map)};
    }
    case 6:
      if (depth + 1 >= kDepthLimit) return std::nullopt;
      // The tag number is dropped and the tagged item stands in its place.
      return cbor_decode_item(input, position, depth + 1);
    default:
      // For floats the argument was the value itself, so position is already past it.
      return CborItem{CborItem::Other{}};
  }
}

}  // namespace kv
