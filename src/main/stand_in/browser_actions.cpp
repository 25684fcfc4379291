// Stand-in for the browser actions until they land: no action runs yet, and the page hook only
// reports a page shown again from the back-forward cache, so the tab's address is refreshed.
#include "main/browser_actions.h"

namespace kv {

void run_action(AppState&, std::string_view) {}

std::string page_hook_script() {
  return "(function(){addEventListener('pageshow',function(e){if(e.persisted&&window.ipc)"
         "window.ipc.postMessage('{\"k\":\"shown\"}');});})();";
}

}  // namespace kv
