// Answering one request of the internal scheme with a status, header lines and a body.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/types.h"

namespace kv::platform::gtk {

// Takes the response so that its body reaches the engine without another copy.
void answer_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response);

// For a request no handler can answer (the view is gone, or another host of the scheme).
void answer_not_found(WebKitURISchemeRequest* request);

}  // namespace kv::platform::gtk
