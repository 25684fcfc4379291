// Stand-in until remote suggestions land: the result is dropped.
#include "main/background_results.h"

namespace kv {

void handle_suggestions_ready(AppState&, SuggestionsReady) {}

}  // namespace kv
