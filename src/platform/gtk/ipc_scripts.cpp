#include "platform/gtk/ipc_scripts.h"

namespace kv::platform::gtk {

// Both ports are frozen, non-writable properties, so a later script cannot swap the function
// that the start-up script or the page relies on.
std::string page_world_ipc_script() {
  return R"JS((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.kvIpc;
  if (!handler || window.ipc) return;
  var post = function (text) { handler.postMessage(String(text)); };
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: post }), writable: false, configurable: false
  });
})();
)JS";
}

std::string isolated_world_ipc_script() {
  return R"JS((function () {
  var handler = window.webkit.messageHandlers.kvIpc;
  // The promise settles once the host is done with the message.
  var post = function (text) {
    return handler.postMessage({ href: String(window.location.href), body: String(text) });
  };
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: post }), writable: false, configurable: false
  });
})();
)JS";
}

}  // namespace kv::platform::gtk
