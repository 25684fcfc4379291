// SHA-256 in the form the release names it: 64 lower-case hexadecimal digits, fed in pieces
// while a file streams through, or over a file on disk. Any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kv {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  void add(std::string_view bytes);
  // The digest of everything added; the stream is finished afterwards.
  std::string hex_digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct FileDigest {
  uint64_t size = 0;
  std::string sha256;  // lower-case hex
};

// Reads the file at `path` to its end; a read failure gives the file system's description.
Result<FileDigest> digest_file(const std::string& path);

// Whether `hex` names the same digest as `expected` once white space around `expected` is
// removed, ignoring ASCII case.
bool digest_matches(std::string_view hex, std::string_view expected);

}  // namespace kv
