/*
 * Carries libfido2 results in the table's status type and names them. fido_status shifts an error
 * code by a fixed base; fido_error_name handles success and the table's own statuses first, then
 * undoes the shift to match the original code.
 */
#include "platform/gtk/fido_status.h"

#include <fido.h>

namespace kv::platform::gtk {
namespace {

constexpr WebAuthnStatus kFidoBase = -0x100000;

}  // namespace

WebAuthnStatus fido_status(int fido_error) {
  if (fido_error == FIDO_OK) return 0;
  // For example, code 0x31 becomes -0xfffcf, and subtracting the base gives 0x31 again. The
  // results stay well above the table's own statuses, which start at -0x200001.
  return kFidoBase + fido_error;  // codes lie between -16 and 0xff
}

std::u16string fido_error_name(WebAuthnStatus status) {
  if (status >= 0) return u"";
  if (status == kKeyLacksFeature) return u"ConstraintError";
  if (status == kNoPlatformAuthenticator || status == kNoKeyInTime || status == kCancelled) {
    return u"NotAllowedError";
  }
  switch (status - kFidoBase) {
    case FIDO_ERR_CREDENTIAL_EXCLUDED:
      return u"InvalidStateError";
    case FIDO_ERR_UNSUPPORTED_ALGORITHM:
    case FIDO_ERR_UNSUPPORTED_OPTION:
    case FIDO_ERR_UNSUPPORTED_EXTENSION:
      return u"NotSupportedError";
    case FIDO_ERR_KEY_STORE_FULL:
    case FIDO_ERR_PIN_NOT_SET:
      return u"ConstraintError";
    case FIDO_ERR_NO_CREDENTIALS:
    case FIDO_ERR_ACTION_TIMEOUT:
    case FIDO_ERR_USER_ACTION_TIMEOUT:
    case FIDO_ERR_KEEPALIVE_CANCEL:
    case FIDO_ERR_OPERATION_DENIED:
    case FIDO_ERR_NOT_ALLOWED:
    case FIDO_ERR_PIN_INVALID:
    case FIDO_ERR_PIN_BLOCKED:
    case FIDO_ERR_PIN_AUTH_BLOCKED:
    case FIDO_ERR_PIN_AUTH_INVALID:
    case FIDO_ERR_PIN_REQUIRED:
    case FIDO_ERR_UV_BLOCKED:
    case FIDO_ERR_UV_INVALID:
      return u"NotAllowedError";
    // Also takes negative statuses that fido_status did not produce.
    default:
      return u"UnknownError";
  }
}

}  // namespace kv::platform::gtk
