// The member readers of the UI page's commands that the shared JSON accessors do not cover.
#include <limits>

#include "main/ui/ui_commands_handlers.h"

namespace kv::ui_commands {

bool member_flag(const Message& message, std::string_view name) {
  if (!message.is_object()) return false;
  const auto it = message.find(name);
  return it != message.end() && it->is_boolean() && it->get<bool>();
}

int32_t member_i32(const Message& message, std::string_view name) {
  if (!message.is_object()) return 0;
  const auto it = message.find(name);
  if (it == message.end()) return 0;
  uint64_t bits = 0;
  if (it->is_number_unsigned()) {
    const uint64_t value = it->get<uint64_t>();
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return 0;
    bits = value;
  } else if (it->is_number_integer()) {
    bits = static_cast<uint64_t>(it->get<int64_t>());
  } else {
    return 0;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

}  // namespace kv::ui_commands
