// An OpenSSL I/O object over a non-blocking socket that never raises SIGPIPE: a site that closes
// the connection while the probe writes must end the probe with an error, not the process.
#pragma once

#include <openssl/types.h>

namespace kv::siteinfo {

// A BIO reading and writing `fd` (not owned; the caller closes it after the BIO is freed).
// Would-block results are reported as retries; nullptr when OpenSSL cannot allocate it.
BIO* new_socket_bio(int fd);

// The errno of the BIO's last failed read or write, 0 when none failed.
int socket_bio_last_error(BIO* bio);

}  // namespace kv::siteinfo
