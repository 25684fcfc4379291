// The three constants that name this build (version, system, architecture), shared with the
// update module, which owns them: the update request, the user agent of the update and catalog
// requests, the UI state and the self-test line.
#pragma once

#include "update/build_constants.h"
