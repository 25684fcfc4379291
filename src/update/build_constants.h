// The constants that name this build in every request to the update server: the program
// version, the system and the architecture. They make up the update request path, the user
// agent of the update and catalog requests and the text a release signature covers.
#pragma once

#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kProgramVersion = "0.1.5";
inline constexpr std::string_view kSystemName = "linux";
inline constexpr std::string_view kArchitecture = "x86_64";

// "Korvel-Browser/0.1.5 (linux; x86_64)": the user agent of every request build_http_agent makes.
inline std::string http_user_agent() {
  return "Korvel-Browser/" + std::string(kProgramVersion) + " (" + std::string(kSystemName) + "; " +
         std::string(kArchitecture) + ")";
}

}  // namespace kv
