// Stand-in for the new-tab data until the new-tab page lands: the data stays "{}" and no open
// page is refreshed.
#include "main/newtab_data.h"

namespace kv {

void refresh_newtab_pages(AppState&) {}

}  // namespace kv
