// Version texts of releases and extensions: reading, comparing, and reducing one to a safe part
// of a file name. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct ParsedVersion {
  std::vector<uint64_t> parts;  // at least one
  bool prerelease = false;      // the text had a "-" part
};

// Trims white space and leading lower-case "v"s; the numeric part ends at the first "-" (which
// makes it a pre-release). Each "."-separated piece is a decimal number with an optional "+";
// a piece that is empty, not a number or too large for 64 bits counts as 0.
ParsedVersion parse_version(std::string_view text);

// True when `candidate` is newer than `current`: the first differing number decides (missing
// numbers are 0, at least three are compared); equal numbers make a release newer than a
// pre-release, and pre-release texts are never compared with each other.
bool version_is_newer(std::string_view candidate, std::string_view current);

// Only "A"-"Z", "a"-"z", "0"-"9", "." and "-", at most 40 of them, in order.
std::string sanitize_version_for_filename(std::string_view text);

}  // namespace kv
