// Reading the browser-argument text: the engine here takes no command line, so the backend
// picks out the settings it can apply another way and leaves the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::platform::gtk {

// The languages of the last "--accept-lang=" argument, in order, without their ";q=" weights
// ("--accept-lang=fr-FR,fr;q=0.9" gives {"fr-FR", "fr"}); empty when there is none.
std::vector<std::string> accept_languages(std::string_view browser_args);

}  // namespace kv::platform::gtk
