#include "main/single_instance/single_instance_port.h"

#include <filesystem>
#include <system_error>

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"

namespace kv {

std::string single_instance_folder_key(std::string_view folder, std::string_view current_dir) {
  std::filesystem::path path{std::string(folder)};
  if (!path.is_absolute()) path = std::filesystem::path{std::string(current_dir)} / path;
  // Links are resolved as far as the folder exists, so a link to a profile meets its listener;
  // the part that does not exist yet can only be taken as written.
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  std::string key = (error ? path : resolved).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

uint16_t single_instance_port_for_text(std::string_view text) {
  constexpr uint32_t kOffsetBasis = 2166136261u;
  constexpr uint32_t kPrime = 16777619u;
  const std::string lowered = text::to_lower(text::to_valid_utf8(text));
  uint32_t hash = kOffsetBasis;
  for (unsigned char byte : lowered) {
    hash ^= byte;
    hash *= kPrime;
  }
  return static_cast<uint16_t>(kSingleInstancePortBase + hash % kSingleInstancePortCount);
}

std::string single_instance_profile_key(std::string_view folder) {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  // Without a current directory a relative folder can only be taken as written.
  if (error && !std::filesystem::path(std::string(folder)).is_absolute()) return std::string(folder);
  return single_instance_folder_key(folder, current.string());
}

uint16_t single_instance_port(std::string_view folder) {
  return single_instance_port_for_text(single_instance_profile_key(folder));
}

std::vector<uint16_t> single_instance_port_sequence(uint16_t first) {
  std::vector<uint16_t> ports;
  const uint32_t offset = (first - kSingleInstancePortBase) % kSingleInstancePortCount;
  for (uint32_t i = 0; i < kSingleInstancePortSequenceLength; ++i) {
    ports.push_back(static_cast<uint16_t>(kSingleInstancePortBase + (offset + i) % kSingleInstancePortCount));
  }
  return ports;
}

}  // namespace kv
