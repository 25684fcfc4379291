// Plain value types shared by every part of the platform layer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv::platform {

// A rectangle in logical pixels (physical pixels divided by the window's scale factor).
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// A size in physical pixels.
struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
  bool operator==(const Rgba&) const = default;
};

// What the window or profile is asked to show; System follows the desktop setting.
enum class ThemePreference { System, Light, Dark };

// What the window actually shows.
enum class Theme { Light, Dark };

// An HTTP-like answer of the custom scheme handler.
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

}  // namespace kv::platform
