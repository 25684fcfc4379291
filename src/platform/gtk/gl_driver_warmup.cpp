#include "platform/gtk/gl_driver_warmup.h"

#include <dlfcn.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kv::platform::gtk {

struct GlDriverWarmup::State {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
};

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

GlDriverWarmup GlDriverWarmup::start() {
  GlDriverWarmup warmup;
  warmup.state_ = std::make_shared<State>();
  // Detached, holding its own share: a wait that gives up leaves it to end on its own.
  std::thread([state = warmup.state_] {
    warm_up();
    const std::lock_guard lock(state->mutex);
    state->done = true;
    state->ended.notify_all();
  }).detach();
  return warmup;
}

void GlDriverWarmup::finish(std::chrono::milliseconds limit) {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->ended.wait_for(lock, limit, [this] { return state_->done; });
  lock.unlock();
  state_.reset();
}

}  // namespace kv::platform::gtk
