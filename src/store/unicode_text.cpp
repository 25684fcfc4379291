/*
 * Trims and lower-cases UTF-8 text with ICU. Both trims decode code points from an end of the text
 * and return a view into the caller's text, so the result lives no longer than that text.
 * Lower-casing has a plain byte path for ASCII and an ICU path for the rest, and the substring
 * test builds on it with a buffer the caller keeps between calls.
 */
#include "store/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>

namespace kv::store_text {
namespace {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    // The cast matters where char is signed: byte 0xC3 would otherwise compare as -61 and pass for
    // ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One root-locale case map per thread: ucasemap objects are not shared between threads.
UCaseMap* root_case_map() {
  // Opened on a thread's first non-ASCII text. The initialiser runs once, so a failed open leaves
  // null here for the rest of the thread's life.
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
  }();
  return map.get();
}

// `text` must not view `out`, which is cleared first. When ICU has no map or reports a failure,
// `out` gets the text unchanged.
void lower_case_into(std::string_view text, std::string& out) {
  out.clear();
  if (is_ascii(text)) {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = ascii_lower(text[i]);
    return;
  }
  UCaseMap* map = root_case_map();
  if (map == nullptr) {
    out.assign(text);
    return;
  }
  // Lower-casing grows text by at most a factor of three in UTF-8.
  out.resize(text.size() * 3 + 4);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                        static_cast<int32_t>(text.size()), &status);
  // ICU reports the length it needed, so one retry at that size is enough; a missing terminator is
  // only a warning, which U_FAILURE ignores.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(length));
    status = U_ZERO_ERROR;
    length = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                  static_cast<int32_t>(text.size()), &status);
  }
  if (U_FAILURE(status)) {
    out.assign(text);
    return;
  }
  out.resize(static_cast<std::size_t>(length));
}

}  // namespace

std::string_view trim_white_space_end(std::string_view text) {
  int32_t end = static_cast<int32_t>(text.size());
  while (end > 0) {
    int32_t before = end;
    UChar32 c;
    U8_PREV(text.data(), 0, before, c);
    // A negative c marks malformed UTF-8, which ends the trimming and stays in the text.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = before;
  }
  return text.substr(0, static_cast<std::size_t>(end));
}

std::string_view trim_white_space(std::string_view text) {
  int32_t start = 0;
  int32_t length = static_cast<int32_t>(text.size());
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(text.data(), next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  return trim_white_space_end(text.substr(static_cast<std::size_t>(start)));
}

std::string lower_case(std::string_view text) {
  std::string out;
  lower_case_into(text, out);
  return out;
}

bool lowered_contains(std::string_view haystack, std::string_view lowered_needle, std::string& scratch) {
  if (lowered_needle.empty()) return true;
  // Lower-casing never turns ASCII text into non-ASCII text.
  if (is_ascii(haystack) && !is_ascii(lowered_needle)) return false;
  lower_case_into(haystack, scratch);
  return std::string_view(scratch).find(lowered_needle) != std::string_view::npos;
}

}  // namespace kv::store_text
