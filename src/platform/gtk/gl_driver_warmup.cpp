#include "platform/gtk/gl_driver_warmup.h"

#include <dlfcn.h>

#include <cstdint>
#include <thread>

namespace kv::platform::gtk {
namespace {

// From the EGL headers, which the build does not otherwise need: the library is the one the
// engine loads anyway, opened here by name so that its absence is no error.
constexpr unsigned kPlatformSurfacelessMesa = 0x31DD;
using GetPlatformDisplay = void* (*)(unsigned platform, void* native, const std::intptr_t* attributes);
using Initialize = unsigned (*)(void* display, int* major, int* minor);

void warm_up() {
  void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) return;
  auto get_display = reinterpret_cast<GetPlatformDisplay>(dlsym(library, "eglGetPlatformDisplay"));
  auto initialize = reinterpret_cast<Initialize>(dlsym(library, "eglInitialize"));
  // A display with no window system: it loads the driver and its compiler without touching the
  // X connection GTK uses. It stays initialised (and the library loaded), so the driver is not
  // unloaded before the engine asks for it.
  void* display = get_display ? get_display(kPlatformSurfacelessMesa, nullptr, nullptr) : nullptr;
  int major = 0;
  int minor = 0;
  if (display && initialize) initialize(display, &major, &minor);
}

}  // namespace

void start_gl_driver_warmup() { std::thread(warm_up).detach(); }

}  // namespace kv::platform::gtk
