// The table's UTF-16 texts as the UTF-8 libfido2 takes. Pure.
#pragma once

#include <string>

#include "platform/webauthn_api.h"

namespace kv::platform::gtk {

// Up to the first 0 unit; a lone surrogate becomes U+FFFD.
std::string fido_text(const WideText& text);

}  // namespace kv::platform::gtk
