// Where downloaded code may come from: the new executable and extension packages are fetched
// only over https, or over plain http from this machine (the host exactly "localhost" or
// "127.0.0.1" as the URL parser reads it). Pure; any thread.
#pragma once

#include <string>

#include "base/result.h"

namespace kv {

namespace url {
class Url;
}

// "insecure download" when the policy refuses the parsed address. The HTTP agent checks every
// hop with it (HttpAgent::set_address_check) and fetches exactly the address it checked.
Result<void> check_download_url(const url::Url& url);
// The same for a text: "invalid URL" when it does not parse.
Result<void> check_download_address(const std::string& url);

}  // namespace kv
