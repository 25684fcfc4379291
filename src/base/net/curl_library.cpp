#include "base/net/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace kv {

namespace {

std::string last_dl_error() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

// Points `slot` at the function `name` of `library`; false when the library has none.
template <class Function>
bool resolve(void* library, const char* name, Function*& slot) {
  slot = reinterpret_cast<Function*>(dlsym(library, name));
  return slot != nullptr;
}

}  // namespace

Result<CurlLibrary> open_curl_library(const char* file) {
  const std::string prefix = std::string("the network library ") + file;
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!library) return make_error(prefix + " could not be loaded: " + last_dl_error());
  CurlLibrary curl;
  const struct {
    const char* name;
    bool found;
  } symbols[] = {
      {"curl_global_init", resolve(library, "curl_global_init", curl.global_init)},
      {"curl_easy_init", resolve(library, "curl_easy_init", curl.easy_init)},
      {"curl_easy_setopt", resolve(library, "curl_easy_setopt", curl.easy_setopt)},
      {"curl_easy_perform", resolve(library, "curl_easy_perform", curl.easy_perform)},
      {"curl_easy_getinfo", resolve(library, "curl_easy_getinfo", curl.easy_getinfo)},
      {"curl_easy_strerror", resolve(library, "curl_easy_strerror", curl.easy_strerror)},
      {"curl_easy_cleanup", resolve(library, "curl_easy_cleanup", curl.easy_cleanup)},
      {"curl_easy_reset", resolve(library, "curl_easy_reset", curl.easy_reset)},
  };
  for (const auto& symbol : symbols) {
    if (symbol.found) continue;
    dlclose(library);
    return make_error(prefix + " could not be loaded: it has no function " + symbol.name);
  }
  const CURLcode init = curl.global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) {
    // A library that failed its global set-up must not be used; it stays loaded, since curl
    // may have started something (a TLS back end) that closing it would leave dangling.
    return make_error(prefix + " could not be initialised: " + curl.easy_strerror(init));
  }
  return curl;
}

Result<const CurlLibrary*> curl_library() {
  // A function-local static: the first caller loads, concurrent first callers wait for it.
  static const Result<CurlLibrary> loaded = open_curl_library(kCurlLibraryFile);
  if (!loaded) return make_error(loaded.error());
  return &loaded.value();
}

}  // namespace kv
