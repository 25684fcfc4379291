// One passkey operation against the system's table: the page's options mapped onto the table's
// structures, the blocking call, and the system's answer turned into the page's reply. Runs on
// the passkey worker thread and touches nothing but the job and the table.
#pragma once

#include <variant>

#include <nlohmann/json.hpp>

#include "webauthn/passkey_job.h"
#include "webauthn/passkey_reply.h"

namespace kv {

// The create credential object, or the error for the page.
std::variant<nlohmann::json, ErrorPair> webauthn_make_credential(
    const PasskeyJob& job, const platform::WebAuthnClientData& client_data,
    const std::string& client_data_b64);

// The whole operation: the reply {"create","cred","ok":true} or {"message","name","ok":false}.
nlohmann::json run_passkey_job(const PasskeyJob& job);

}  // namespace kv
