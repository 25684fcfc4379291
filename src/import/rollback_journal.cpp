#include "import/rollback_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kv::import {
namespace {

// The record is [page number][name][name length][checksum][magic]: SQLite finds it by these
// eight bytes at the very end of the file.
constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
// Length, checksum and magic; a shorter file holds no record.
constexpr off_t kRecordTrailerBytes = 16;

bool ends_with_magic(int fd, off_t size) {
  unsigned char tail[sizeof kJournalMagic];
  return ::pread(fd, tail, sizeof tail, size - static_cast<off_t>(sizeof tail)) == static_cast<ssize_t>(sizeof tail) &&
         std::memcmp(tail, kJournalMagic, sizeof tail) == 0;
}

}  // namespace

void drop_super_journal_record(const std::string& journal) {
  int fd = ::open(journal.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;  // no journal copied
  struct stat st {};
  bool mended = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (mended && st.st_size >= kRecordTrailerBytes && ends_with_magic(fd, st.st_size)) {
    // Without its magic the record is no record; the pages before it replay as before.
    unsigned char zeros[sizeof kJournalMagic] = {};
    off_t at = st.st_size - static_cast<off_t>(sizeof zeros);
    mended = ::pwrite(fd, zeros, sizeof zeros, at) == static_cast<ssize_t>(sizeof zeros) &&
             !ends_with_magic(fd, st.st_size);
  }
  ::close(fd);
  if (!mended) ::unlink(journal.c_str());
}

}  // namespace kv::import
