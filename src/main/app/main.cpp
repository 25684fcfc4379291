// The process entry: the real platform, then the browser.
#include <cstdio>
#include <string_view>

#include "main/app/browser_main.h"
#include "platform/platform.h"
#include "update/build_constants.h"
#include "update/executable_version.h"

int main(int argc, char** argv) {
  // An update asks the executable on disk for its version before replacing it: answered before
  // anything else starts.
  if (argc == 2 && std::string_view(argv[1]) == kv::kVersionFlag) {
    std::printf("%s\n", std::string(kv::kProgramVersion).c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  auto platform = kv::platform::make_gtk_platform(argc, argv, kv::platform::GlWarmup::On);
  const int code = kv::run_browser(*platform);
  // Worker threads are detached and never joined: the process ends without waiting for them.
  platform->system().exit_process(code);
  return code;
}
