// A minimal CBOR writer for the few structures the passkey code builds itself (attestation
// objects, COSE keys): integers, byte and text strings, and the heads of maps and arrays whose
// members the caller writes next, in canonical order. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kv::cbor {

class Writer {
 public:
  Writer& integer(int64_t value);
  Writer& bytes(std::span<const uint8_t> value);
  Writer& text(std::string_view value);
  // The head of a map of `pairs` key/value pairs, or of an array of `items` items.
  Writer& map(uint64_t pairs);
  Writer& array(uint64_t items);
  // Already-encoded CBOR, copied as it is.
  Writer& raw(std::span<const uint8_t> encoded);

  const std::vector<uint8_t>& data() const { return out_; }
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  void head(uint8_t major, uint64_t argument);
  std::vector<uint8_t> out_;
};

}  // namespace kv::cbor
