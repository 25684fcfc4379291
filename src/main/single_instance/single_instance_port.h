// The loopback port of the single-instance handshake, derived from the local data folder so
// that browsers on different folders run side by side and two starts on one folder meet.
// Any thread; reads the file system only to resolve links.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr uint16_t kSingleInstancePortBase = 41000;
inline constexpr uint32_t kSingleInstancePortCount = 2000;

// `folder` made absolute against `current_dir`, its symbolic links resolved as far as it exists,
// and normalised ("." and ".." segments resolved, repeated and trailing "/" dropped), so every
// spelling of one folder, through links too, gives one text. An empty folder means the current
// directory.
std::string single_instance_folder_key(std::string_view folder, std::string_view current_dir);

// 41000 + FNV-1a 32-bit hash of the fully lower-cased text mod 2000 (41261 for empty text).
// Invalid UTF-8 reads as U+FFFD.
uint16_t single_instance_port_for_text(std::string_view text);

// The key of a data folder as written, resolved against the process's current directory: what a
// hand-over request names and a listener compares, byte for byte.
std::string single_instance_profile_key(std::string_view folder);

// The port for a data folder as written: the port for the text of its key.
uint16_t single_instance_port(std::string_view folder);

// How many ports a profile's listener may hold. Folders whose keys hash alike share the first
// port; each listener binds the first free port of its sequence and answers only for its key.
inline constexpr uint32_t kSingleInstancePortSequenceLength = 8;

// The ports in the order a start tries them: `first`, then the ones after it, wrapping round
// within the 2000 ports of the handshake.
std::vector<uint16_t> single_instance_port_sequence(uint16_t first);

}  // namespace kv
