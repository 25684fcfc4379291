// Encoding a web view snapshot (a cairo image) as JPEG bytes.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "base/result.h"

namespace kv::platform::gtk {

Result<std::vector<uint8_t>> encode_jpeg(cairo_surface_t* surface);

}  // namespace kv::platform::gtk
