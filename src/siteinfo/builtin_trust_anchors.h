// The root certificates built into the program: generated at build time from the Mozilla root
// list as the system's ca-certificates package ships it (see generate_trust_anchors.cmake), one
// PEM text per root. The probe trusts these and nothing else.
#pragma once

#include <cstddef>
#include <string_view>

namespace kv::siteinfo {

// The package and version the table was generated from, e.g. "ca-certificates 20230311+deb12u1".
extern const char kBuiltinRootsSource[];
extern const std::string_view kBuiltinRoots[];
extern const std::size_t kBuiltinRootCount;

}  // namespace kv::siteinfo
