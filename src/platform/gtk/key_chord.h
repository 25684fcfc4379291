// The chord text of a key press (see WebViewHandlers::on_key_chord): the engine's own name of the
// key as a page reads it, with the modifiers held.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <string>

namespace kv::platform::gtk {

// None for a key with no name a chord could use (a modifier alone, a dead key).
std::optional<std::string> key_chord(const GdkEventKey& event);

}  // namespace kv::platform::gtk
