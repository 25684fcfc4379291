// libcurl, opened at run time on first use rather than linked into the executable: loading it
// and the libraries it brings (TLS, SSH, LDAP, Kerberos, ...) before `main` costs the browser
// process start-up time, while only the self-update, the extension store and search suggestions
// use it, and none of them before the interface page is ready. The headers still give the types
// and constants.
//
//   Result<const CurlLibrary*> curl = curl_library();
//   if (!curl) return make_error(curl.error());
//   CURL* handle = (*curl)->easy_init();
//
// Safe to call from any thread; the library is loaded and initialised once and stays loaded.
#pragma once

#include <curl/curl.h>

#include "base/result.h"

namespace kv {

inline constexpr char kCurlLibraryFile[] = "libcurl.so.4";

// The libcurl functions this program calls, each resolved from the loaded library.
struct CurlLibrary {
  CURLcode (*global_init)(long flags) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...) = nullptr;
  CURLcode (*easy_perform)(CURL* handle) = nullptr;
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
  const char* (*easy_strerror)(CURLcode code) = nullptr;
  void (*easy_cleanup)(CURL* handle) = nullptr;
  void (*easy_reset)(CURL* handle) = nullptr;
};

// The process's libcurl (kCurlLibraryFile), loaded and initialised with CURL_GLOBAL_DEFAULT on
// the first call. A failure is kept: every later call returns the same error text.
Result<const CurlLibrary*> curl_library();

// Opens `file` and resolves every function, then runs global_init. Not cached, and the library
// is never closed once it succeeded; curl_library() is what the program uses.
Result<CurlLibrary> open_curl_library(const char* file);

}  // namespace kv
