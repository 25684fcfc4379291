// The texts of the security-key prompts for one passkey request: from the string catalog of the
// interface language, with the site that asks (the relying-party id) put in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/webauthn_api.h"
#include "store/settings.h"

namespace kv {

// The languages the pages choose their interface language from, in order: the interface
// language setting, then the languages the engine gives pages.
std::vector<std::string> interface_language_choices(const Settings& settings, std::string_view locale_language);

// As the pages choose: the first of `languages` whose base ("pt" of "pt-BR") has a catalog, else
// English. A text the chosen catalog lacks is the English one.
platform::WebAuthnPromptTexts passkey_prompt_texts(const std::vector<std::string>& languages,
                                                   std::string_view site);

}  // namespace kv
