#include "update/update_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "update/download_policy.h"
#include "update/file_digest.h"
#include "update/http_agent.h"

namespace kv {

namespace {

std::string os_error() { return std::strerror(errno); }

// Writes all of `bytes`; partial writes go on, EINTR is retried.
Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes ends the loop with an error, since it would otherwise repeat without
    // progress.
    if (n <= 0) return make_error(n < 0 ? os_error() : "short write");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The file side of the download: status check, then hash and write each chunk, progress.
class FileSink final : public HttpBodySink {
 public:
  // Keeps references only, so the release, path and callback must outlive the sink.
  FileSink(const Release& release, const std::string& path, const UpdateProgressFn& progress)
      : release_(release), path_(path), progress_(progress) {}
  ~FileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Result<void> on_head(const HttpResponseHead& head) override {
    // Tested before the open, so an error status leaves an existing file untouched.
    if (head.status != 200) return make_error("HTTP " + std::to_string(head.status));
    total_ = release_.size != 0 ? release_.size : head.content_length.value_or(0);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) return make_error(os_error());
    return {};
  }

  Result<void> on_chunk(std::string_view bytes) override {
    digest_.add(bytes);
    Result<void> written = write_all(fd_, bytes);
    if (!written) return written;
    received_ += bytes.size();
    // Counts from the last report: with chunks of 60,000 bytes the first comes at 300,000 and the
    // next at 600,000.
    if (received_ - reported_ >= kUpdateProgressStep) {
      reported_ = received_;
      progress_(received_, total_);
    }
    return {};
  }

  // Flushes and closes the file; each step checked, so a full disk is not reported as done.
  Result<void> finish() {
    if (fd_ < 0) return make_error("no response body");
    const int fd = fd_;
    // Given up first, so the destructor cannot close the same descriptor again.
    fd_ = -1;
    if (::fsync(fd) != 0) {
      // Read before close, which may change errno.
      const std::string error = os_error();
      ::close(fd);
      return make_error(error);
    }
    if (::close(fd) != 0) return make_error(os_error());
    progress_(received_, total_);
    return {};
  }

  uint64_t received() const { return received_; }
  std::string hex_digest() { return digest_.hex_digest(); }

 private:
  const Release& release_;
  const std::string& path_;
  const UpdateProgressFn& progress_;
  int fd_ = -1;
  uint64_t total_ = 0;
  uint64_t received_ = 0;
  uint64_t reported_ = 0;
  Sha256Stream digest_;
};

}  // namespace

std::chrono::milliseconds update_download_time_limit(uint64_t announced_size) {
  const uint64_t size = announced_size == 0 || announced_size > kUpdateMaxBytes ? kUpdateMaxBytes : announced_size;
  return kUpdateTimeFloor + std::chrono::milliseconds(size * 1000 / kUpdateSlowestRate);
}

Result<void> download_update_to_file(const Release& release, const std::string& path,
                                     const UpdateProgressFn& progress, const DownloadOptions& options) {
  HttpAgent agent = build_http_agent(options.time_limit.value_or(update_download_time_limit(release.size)));
  agent.set_address_check(check_download_url);
  agent.set_stall_limit(kUpdateStallBytes, options.stall_window);
  FileSink sink(release, path, progress);
  Result<HttpResponseHead> head = agent.get_streamed(release.url, kUpdateMaxBytes, sink);
  if (!head) return make_error(head.error());
  Result<void> finished = sink.finish();
  if (!finished) return finished;
  if (release.size != 0 && sink.received() != release.size) return make_error("size mismatch");
  if (!digest_matches(sink.hex_digest(), release.sha256)) return make_error("checksum mismatch");
  return {};
}

}  // namespace kv
