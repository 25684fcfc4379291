// The texts of the security-key prompts for one passkey request: from the string catalog of the
// interface language, with the site that asks (the relying-party id) put in.
#pragma once

#include <string_view>

#include "platform/webauthn_api.h"

namespace kv {

// `ui_lang` is the interface language setting; its base ("pt" of "pt-BR") picks the catalog.
// A language without a catalog, or a text its catalog lacks, gets the English one.
platform::WebAuthnPromptTexts passkey_prompt_texts(std::string_view ui_lang, std::string_view site);

}  // namespace kv
