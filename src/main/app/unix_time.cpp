/*
 * Clamps negative clock readings to 0, which would otherwise wrap to huge unsigned values.
 */
#include "main/app/unix_time.h"

namespace kv {

uint64_t unix_time_seconds(const platform::System& system) {
  const int64_t now = system.unix_time_seconds();
  return now > 0 ? static_cast<uint64_t>(now) : 0;
}

}  // namespace kv
