/*
 * Wraps the table's optional entries so that a missing table or entry becomes a plain false or
 * none, and converts texts between UTF-8 and UTF-16.
 */
#include "webauthn/webauthn_table.h"

#include "base/text/utf16.h"

namespace kv {

bool init_platform_authenticator_available(const WebAuthnApi* api) {
  if (!api) return false;
  if (api->api_version > 3) return true;
  if (!api->is_uvpaa) return false;
  // Starts false, so a successful call that writes nothing counts as no.
  bool available = false;
  const platform::WebAuthnStatus status = api->is_uvpaa(&available);
  return status >= 0 && available;
}

std::optional<Guid> webauthn_new_cancellation_id(const WebAuthnApi* api) {
  if (!api || !api->get_cancellation_id) return std::nullopt;
  Guid id;
  if (api->get_cancellation_id(&id) < 0) return std::nullopt;
  return id;
}

platform::WideText utf8_to_wide_nul(std::string_view text) {
  platform::WideText out = text::utf8_to_utf16(text);
  // The terminator is part of the string and counts in its size: "ab" gives 3 units.
  out += u'\0';
  return out;
}

std::optional<std::string> wide_to_utf8(std::u16string_view text) { return text::utf16_to_utf8(text); }

}  // namespace kv
