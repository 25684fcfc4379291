/*
 * Asks the system table for the error name of a status and picks the matching name and message for
 * the page. Four names have their own answer; whatever else comes back shares the NotAllowedError
 * text.
 */
#include "webauthn/error_mapping.h"

#include "webauthn/webauthn_table.h"

namespace kv {

ErrorPair webauthn_error_to_dom_exception(const platform::WebAuthnApi& api,
                                          platform::WebAuthnStatus status) {
  std::optional<std::string> name;
  // Without this table entry the name stays empty, equals none of the literals below, and the last
  // line answers.
  if (api.get_error_name) name = wide_to_utf8(api.get_error_name(status));
  if (name == "UnknownError") return error_pair_new("UnknownError", "The request failed.");
  if (name == "ConstraintError") {
    return error_pair_new("ConstraintError",
                          "The authenticator does not meet the requested requirements.");
  }
  if (name == "InvalidStateError") {
    return error_pair_new("InvalidStateError",
                          "The authenticator already contains a credential for this account.");
  }
  if (name == "NotSupportedError") {
    return error_pair_new("NotSupportedError", "The requested options are not supported.");
  }
  return error_pair_new("NotAllowedError", "The operation either timed out or was not allowed.");
}

}  // namespace kv
