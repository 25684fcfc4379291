// Feeds arbitrary bytes to the two readers of outside input in the passkey module: the COSE key
// of an authenticator's data and the request checks of a page's message. Neither may read out of
// bounds, and what they produce must keep its shape.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/fuzz_check.h"
#include "webauthn/credential_public_key.h"
#include "webauthn/request_checks.h"

namespace {

using kv::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto key = kv::credential_public_key(bytes); key && key->spki) {
    // Every encoding is one DER SEQUENCE.
    check(key->spki->size() >= 2 && (*key->spki)[0] == 0x30);
  }
  std::optional<kv::PendingPasskey> pending;
  kv::PasskeyRequestContext context;
  context.tab_id = 1;
  context.page_url = "https://www.example.com/";
  context.focused = true;
  context.pending = &pending;
  context.table_present = true;
  const auto decision =
      kv::check_passkey_request(context, std::string_view(reinterpret_cast<const char*>(data), size));
  if (const auto* accepted = std::get_if<kv::PasskeyAccepted>(&decision)) {
    check(accepted->origin == "https://www.example.com");
    check(!accepted->rp_id.empty());
  }
  return 0;
}
