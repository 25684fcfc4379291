#include "main/app/relaunch_arguments.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(RelaunchArguments, KeepsOnlyTheDataFolderChoice) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* why;
    Args current;
    Args expected;
  };
  const Case cases[] = {
      {"no arguments", {}, {"--after-restart"}},
      {"folder kept, address and flags dropped",
       {"--profile", "/p", "https://a.example/", "--smoke-test"},
       {"--profile", "/p", "--after-restart"}},
      {"joined form kept, earlier after-restart not doubled",
       {"--profile=/p", "--after-restart"},
       {"--profile=/p", "--after-restart"}},
      {"the argument after --profile is always kept",
       {"--profile", "--smoke-test"},
       {"--profile", "--smoke-test", "--after-restart"}},
      // Regression: a trailing "--profile" was kept alone and the new process then took
      // "--after-restart" as its data folder.
      {"trailing --profile dropped", {"x", "--profile"}, {"--after-restart"}},
      // Regression: "--profile=" alone (ten bytes) was dropped, and the relaunched browser opened
      // the default folders instead of the one it had just saved to.
      {"--profile= with no folder is kept", {"--profile=", "x"}, {"--profile=", "--after-restart"}},
      {"other options and file paths dropped", {"--verbose", "/home/u/a.html"}, {"--after-restart"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(relaunch_arguments(c.current), c.expected);
  }
}

}  // namespace
}  // namespace kv
