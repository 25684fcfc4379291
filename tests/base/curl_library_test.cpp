// The run-time loader of libcurl. Real requests through it are the HTTP agents' tests
// (tests/update/http_agent_test.cpp, tests/omnibox/suggestion_fetch_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/net/curl_library.h"

namespace kv {
namespace {

// Checks that libcurl is loaded at run time as one shared instance and that a failed load says
// why. Eight threads call curl_library() concurrently and must all receive the same pointer, whose
// function table is then tried on a real handle without performing a request. The failure cases go
// through open_curl_library() with a chosen file name and compare the start of the error text.
TEST(CurlLibrary, EveryThreadGetsTheOneLoadedLibrary) {
  constexpr int kThreads = 8;
  std::vector<const CurlLibrary*> seen(kThreads, nullptr);
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop keeps changing it. Each thread writes only slot i of
    // the two vectors, so they need no lock.
    threads.emplace_back([&, i] {
      Result<const CurlLibrary*> curl = curl_library();
      if (curl) seen[i] = *curl; else errors[i] = curl.error();
    });
  }
  // The joins must come before the vectors are read: they make the threads' writes visible here.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_NE(seen[i], nullptr) << errors[i];
    EXPECT_EQ(seen[i], seen[0]);
  }
  const CurlLibrary& curl = *seen[0];
  EXPECT_TRUE(curl.global_init && curl.easy_init && curl.easy_setopt && curl.easy_perform &&
              curl.easy_getinfo && curl.easy_strerror && curl.easy_cleanup && curl.easy_reset);
  // The functions are the library's: a handle comes and goes, a code has its description.
  CURL* handle = curl.easy_init();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(curl.easy_setopt(handle, CURLOPT_URL, "http://127.0.0.1/"), CURLE_OK);
  curl.easy_cleanup(handle);
  EXPECT_STREQ(curl.easy_strerror(CURLE_OPERATION_TIMEDOUT), "Timeout was reached");
}

TEST(CurlLibrary, FailuresNameTheLibraryAndWhatIsMissing) {
  struct Case {
    const char* why;
    const char* file;
    std::string expected_start;
    std::string also_contains;
  };
  const Case cases[] = {
      {"no such file", "libkv-missing-network.so.4",
       "the network library libkv-missing-network.so.4 could not be loaded: ", "libkv-missing-network.so.4"},
      {"a library without curl's functions", "libc.so.6",
       "the network library libc.so.6 could not be loaded: it has no function curl_global_init", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Result<CurlLibrary> opened = open_curl_library(c.file);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().rfind(c.expected_start, 0), 0u) << opened.error();
    // The search starts behind the expected prefix, which already holds the file name, so in the
    // first case the detail after the colon must name the file again.
    EXPECT_NE(opened.error().find(c.also_contains, c.expected_start.size()), std::string::npos) << opened.error();
  }
}

}  // namespace
}  // namespace kv
