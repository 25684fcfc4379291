// The page-side half of the message port `window.ipc.postMessage(text)`: tiny scripts that
// forward to the engine's script message handler of the same world.
#pragma once

#include <string>

namespace kv::platform::gtk {

// Name of the engine's message handler, in whichever world it is registered.
inline constexpr const char* kIpcHandlerName = "kvIpc";
// The isolated world of the top frame that holds the start-up script and its port.
inline constexpr const char* kIsolatedWorldName = "korvel-host";

// Page world, every frame: posts the text as a string.
std::string page_world_ipc_script();
// Isolated world, top frame: posts {href, body}, the document's address taken at posting time.
std::string isolated_world_ipc_script();

}  // namespace kv::platform::gtk
