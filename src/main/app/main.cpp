// The process entry: the real platform, then the browser.
#include "main/app/browser_main.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  auto platform = kv::platform::make_gtk_platform(argc, argv, kv::platform::GlWarmup::On);
  const int code = kv::run_browser(*platform);
  // Worker threads are detached and never joined: the process ends without waiting for them.
  platform->system().exit_process(code);
  return code;
}
