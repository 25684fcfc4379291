// Stand-in for the saving at close until it lands: nothing is written.
#include "main/exit_saving.h"

namespace kv {

void save_on_exit(AppState&) {}

}  // namespace kv
