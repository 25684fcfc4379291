/*
 * Computes SHA-256 through OpenSSL and writes it as lower-case hex. A stream takes bytes in order
 * and gives its digest once; digest_file drives one over a file in pieces of up to 64 KiB and
 * counts the size on the way, so memory use does not grow with the file. The comparison accepts an
 * expected digest in a looser spelling.
 */
#include "update/file_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/text/unicode_text.h"

namespace kv {

struct Sha256Stream::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr);
}
// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(std::string_view bytes) { EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }

std::string Sha256Stream::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xA7 becomes "a7".
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

Result<FileDigest> digest_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(std::strerror(errno));
  Sha256Stream stream;
  FileDigest digest;
  std::vector<char> buffer(65'536);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may change errno.
      const std::string error = std::strerror(errno);
      ::close(fd);
      return make_error(error);
    }
    if (n == 0) break;
    stream.add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    digest.size += static_cast<uint64_t>(n);
  }
  ::close(fd);
  digest.sha256 = stream.hex_digest();
  return digest;
}

bool digest_matches(std::string_view hex, std::string_view expected) {
  expected = text::trim_white_space(expected);
  if (hex.size() != expected.size()) return false;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    char c = expected[i];
    // Only `expected` is folded, so `hex` must already be lower-case: "ab12" matches an expected
    // "AB12", but not the other way round.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != hex[i]) return false;
  }
  return true;
}

}  // namespace kv
