// Where downloaded code may come from: the new executable and extension packages are fetched
// only over https, or over plain http from this machine (the host exactly "localhost" or
// "127.0.0.1"). Pure; any thread.
#pragma once

#include <string>

#include "base/result.h"

namespace kv {

// "invalid URL" when `url` does not parse, "insecure download" when the policy refuses it.
Result<void> check_download_address(const std::string& url);

}  // namespace kv
