// The three constants that name this build: in the update request, the user agent of the
// update and catalog requests, the UI state and the self-test line.
#pragma once

#include <string_view>

namespace kv {

inline constexpr std::string_view kProgramVersion = "0.1.5";
inline constexpr std::string_view kSystemName = "linux";
inline constexpr std::string_view kArchitecture = "x86_64";

}  // namespace kv
