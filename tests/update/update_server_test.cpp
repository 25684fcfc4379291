/*
 * Checks how the update server's base address is chosen from an optional override. A table feeds
 * the pure function with override texts, and a last test sets the real environment variable to
 * show that the address and the request path follow it. An unset, empty or non-UTF-8 override
 * gives way to the built-in origin, whose own form is pinned too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "update/update_server.h"

namespace kv {
namespace {

TEST(UpdateBaseUrl, Table) {
  const std::string builtin(built_in_update_origin());
  struct Case {
    const char* name;
    std::optional<std::string> variable;
    std::string expected;
  } cases[] = {
      {"unset", std::nullopt, builtin},
      {"empty", "", builtin},
      {"not UTF-8", std::string("http://h\xFF/"), builtin},
      {"trailing slash", "http://localhost:8080/", "http://localhost:8080"},
      {"several slashes", "https://u.example///", "https://u.example"},
      {"only slashes", "/", ""},  // the emptiness test comes before the slashes go
      {"not trimmed", " http://a ", " http://a "},
      {"path kept", "http://127.0.0.1:9/base/", "http://127.0.0.1:9/base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(update_base_url_from(c.variable), c.expected);
  }
}

TEST(UpdateBaseUrl, BuiltInOriginIsHttps) {
  EXPECT_TRUE(built_in_update_origin().starts_with("https://"));
  EXPECT_FALSE(built_in_update_origin().ends_with("/"));
}

TEST(UpdateBaseUrl, ReadsTheEnvironment) {
  ::setenv("KORVEL_UPDATE_URL", "http://127.0.0.1:1234//", 1);
  // EXPECT, not ASSERT, lets a failure here still reach the unsetenv below, so the override can't
  // leak into later tests.
  EXPECT_EQ(update_base_url(), "http://127.0.0.1:1234");
  // The request path names this system, not another one.
  EXPECT_EQ(update_check_url(), "http://127.0.0.1:1234/api/update/linux/x86_64/0.1.5");
  ::unsetenv("KORVEL_UPDATE_URL");
  EXPECT_EQ(update_base_url(), std::string(built_in_update_origin()));
}

}  // namespace
}  // namespace kv
