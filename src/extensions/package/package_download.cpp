/*
 * Downloads one package to a file and accepts it only when its length and SHA-256 digest match the
 * catalog entry. The HTTP client drives a sink: the head opens the file, each chunk is hashed and
 * written, and finish closes the file and yields the digest. The comparison comes last, so the
 * file already holds the whole body when a mismatch is reported, and it stays there. The entry's
 * signature is not checked here.
 */
#include "extensions/package/package_download.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "update/download_policy.h"
#include "update/http_agent.h"

namespace kv {

namespace {

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string hex(const unsigned char* bytes, unsigned int size) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first, so the byte 0xAB gives "ab"; the lower-case digits match what trimmed_lower
    // makes of the catalog's digest.
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

std::string trimmed_lower(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const std::size_t start = text.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return "";
  std::string out(text.substr(start, text.find_last_not_of(kSpace) - start + 1));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The package file being written: the body goes to the file and the digest at once.
class PackageSink : public HttpBodySink {
 public:
  PackageSink(std::string path) : path_(std::move(path)), digest_(EVP_MD_CTX_new()) {}
  ~PackageSink() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Result<void> on_head(const HttpResponseHead& head) override {
    // The status is tested before the file is opened, so an error response neither creates a file
    // nor empties an existing one.
    if (head.status != 200) return make_error("HTTP " + std::to_string(head.status));
    if (!digest_ || EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr) != 1) return make_error("digest error");
    // O_TRUNC discards what an earlier attempt left, and O_NOFOLLOW makes the open fail when the
    // path's last component is a symbolic link.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) return make_error(path_ + ": " + std::strerror(errno));
    return ok_result();
  }

  Result<void> on_chunk(std::string_view bytes) override {
    // An open descriptor also implies an initialised digest, because on_head opens the file only
    // after the digest is ready.
    if (fd_ < 0) return make_error("no response head");
    // Hashing sits outside the write loop, so a chunk written in several parts is still hashed
    // once.
    EVP_DigestUpdate(digest_.get(), bytes.data(), bytes.size());
    received_ += bytes.size();
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return make_error(path_ + ": " + std::strerror(errno));
      }
      // A write may take fewer bytes than asked: if 4 of 10 are taken, the loop goes on with the
      // other 6.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ok_result();
  }

  // Closes the file; the digest as lower-case hexadecimal.
  Result<std::string> finish() {
    if (fd_ < 0) return make_error("no response head");
    const int closed = ::close(fd_);
    // Cleared before the result is tested, so the destructor never closes the same number twice.
    fd_ = -1;
    // Some file systems report a failed write only at close, so an error here fails the download.
    if (closed != 0) return make_error(path_ + ": " + std::strerror(errno));
    std::array<unsigned char, EVP_MAX_MD_SIZE> bytes{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(digest_.get(), bytes.data(), &size) != 1) return make_error("digest error");
    return hex(bytes.data(), size);
  }

  uint64_t received() const { return received_; }

 private:
  std::string path_;
  std::unique_ptr<EVP_MD_CTX, DigestFree> digest_;
  int fd_ = -1;
  uint64_t received_ = 0;
};

}  // namespace

Result<void> download_store_package(const Entry& entry, const std::string& package_file) {
  HttpAgent agent = build_http_agent(std::chrono::duration_cast<std::chrono::milliseconds>(kPackageDownloadLimit));
  // Redirects too: a package may only come from where the first address could.
  agent.set_address_check(check_download_url);
  PackageSink sink(package_file);
  Result<HttpResponseHead> head = agent.get_streamed(entry.url, kMaxPackageBytes, sink);
  if (!head) return make_error(head.error());
  Result<std::string> digest = sink.finish();
  if (!digest) return make_error(digest.error());
  // A size of 0 skips this test and leaves the digest alone to decide.
  if (entry.size != 0 && entry.size != sink.received()) return make_error("size mismatch");
  // The catalog's digest may carry surrounding white space or upper-case digits, so it is
  // normalised before the exact comparison.
  if (*digest != trimmed_lower(entry.sha256)) return make_error("checksum mismatch");
  return ok_result();
}

}  // namespace kv
