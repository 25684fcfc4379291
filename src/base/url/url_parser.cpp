// The basic URL parser: the standard's state machine, followed step by step so that every address
// parses exactly as it does in the web engine. Works on UTF-8 bytes: every character that steers the
// machine is ASCII, and percent-encoding a code point is percent-encoding its UTF-8 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/utf8.h"
#include "base/url/host_parser.h"
#include "base/url/percent_encoding.h"
#include "base/url/url.h"
#include "base/url/url_record.h"

namespace kv::url {
namespace {

// Each state reads the character at p_ and may leave it for the next state by stepping p_ back,
// which cancels the increment in run().
enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Lies outside 0 to 255, the range at() gives for real bytes, so a zero byte in the input is not
// taken for the end.
constexpr int kEof = -1;

// A set of byte values, for the scans that run over every byte of an address.
struct ByteSet {
  bool member[256] = {};
  // The index goes through unsigned char because char may be signed, and a byte such as 0xC3 would
  // otherwise index below the array.
  constexpr explicit ByteSet(std::string_view chars) {
    for (char c : chars) member[static_cast<unsigned char>(c)] = true;
  }
  bool contains(char c) const { return member[static_cast<unsigned char>(c)]; }
};

// Bytes that end a path segment, the authority (with "@") or a host (with ":" and brackets).
constexpr ByteSet kSpecialPathEnd("/\\?#");
// The plain sets leave out the backslash, which counts as a slash only in special schemes.
constexpr ByteSet kPathEnd("/?#");
constexpr ByteSet kSpecialAuthorityEnd("/\\?#@");
constexpr ByteSet kAuthorityEnd("/?#@");
constexpr ByteSet kSpecialHostEnd("/\\?#:[]");
constexpr ByteSet kHostEnd("/?#:[]");

// Takes an int so that kEof can be passed straight in; it matches no range and gives false.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_scheme_char(int c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
// "C:" or "C|" followed by the end or by / \ ? #.
bool starts_with_windows_drive_letter(std::string_view s) {
  // The size test comes first because the slice and s[2] below rely on it.
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}
bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  // A cheap way out for ordinary segments: the shortest spelling, "..", has 2 characters and the
  // longest, "%2e%2e", has 6.
  if (s.size() < 2 || s.size() > 6 || (s[0] != '.' && s[0] != '%')) return false;
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// The path is kept serialised: "/" before each segment.
std::string_view first_segment(std::string_view path) {
  // The search starts at 1 to pass the leading slash: in "/C:/x" it finds 3 and the result is
  // "C:". The path must not be empty, since substr(1) would throw, so callers test that first.
  size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// Copies a base component into a string the record owns. Absent stays absent, which keeps an
// address without a query apart from one with an empty query.
void assign(std::optional<std::string>& to, const std::optional<std::string_view>& from) {
  if (from) {
    to.emplace(*from);
  } else {
    to.reset();
  }
}
bool has_one_segment(const std::string& path) { return !path.empty() && path.find('/', 1) == std::string::npos; }

// Drops the last segment with its slash: "/a/b" becomes "/a" and "/a" becomes "". A file path that
// is only a drive letter, "/C:", stays, so ".." cannot climb above the drive.
void shorten_path(UrlRecord& url) {
  if (url.path.empty()) return;
  if (url.scheme == "file" && has_one_segment(url.path) &&
      is_normalized_windows_drive_letter(first_segment(url.path))) {
    return;
  }
  // A non-empty list path starts with "/", so rfind has a slash to find.
  url.path.resize(url.path.rfind('/'));
}

// True when a byte is below 0x20 or above 0x7F. Eight bytes at a time: most addresses have neither.
bool has_control_or_non_ascii(std::string_view s) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    // memcpy reads eight bytes at any alignment. Their order in the word does not matter, as only
    // the presence of a marked byte is tested.
    std::memcpy(&w, s.data() + i, 8);
    // High bit set, or a byte below 0x20 (subtracting 0x20 borrows into its high bit).
    if (((w | ((w - 0x20 * kOnes) & ~w)) & kHighs) != 0) return true;
  }
  for (; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x80) return true;
  }
  return false;
}

// Trims leading and trailing C0 controls and spaces and removes every tab and newline.
std::string_view preprocess(std::string_view input, std::string& storage) {
  // Tabs and newlines are below 0x20, so for plain input the flag can stay false and no second
  // scan or copy is needed. Spaces still have to be trimmed.
  bool plain = !has_control_or_non_ascii(input);
  bool has_tab_or_newline = false;
  if (!plain) {
    bool ascii = true;
    for (char ch : input) {
      auto c = static_cast<unsigned char>(ch);
      ascii = ascii && c < 0x80;
      has_tab_or_newline = has_tab_or_newline || c == '\t' || c == '\n' || c == '\r';
    }
    // Invalid UTF-8 reads as U+FFFD, as decoding the text would.
    if (!ascii && !text::is_valid_utf8(input)) {
      // From here on input may be a view into storage.
      storage = text::to_valid_utf8(input);
      input = storage;
    }
  }
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  if (!has_tab_or_newline) return input;
  // Built in a separate string because input may point into storage, which must not change while
  // it is being read.
  std::string cleaned;
  cleaned.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  storage = std::move(cleaned);
  // The result views either the caller's text or storage, so both have to outlive it.
  return storage;
}

// One run of the state machine over a preprocessed input.
class Parser {
 public:
  // Keeps only a view and a pointer: the input text and the base view must outlive the parser.
  Parser(std::string_view in, const UrlView* base) : in_(in), base_(base) {}
  bool run();
  UrlRecord& url() { return url_; }
  // Why run() failed, in words a user can read.
  const char* failure() const { return failure_; }

 private:
  // Positions before the start and past the end both give kEof, so states can look ahead without
  // checking the length.
  int at(ptrdiff_t i) const {
    return i >= 0 && static_cast<size_t>(i) < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof;
  }
  std::string_view from_pointer() const {
    return p_ < static_cast<ptrdiff_t>(in_.size()) ? in_.substr(p_) : std::string_view();
  }
  bool special() const { return special_; }
  bool is_path_end(char c) const { return (special_ ? kSpecialPathEnd : kPathEnd).contains(c); }
  // special_ is derived from the scheme and steers nearly every state, so the scheme is set only
  // through here to keep the two in step.
  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
  }
  bool step(int c);  // false on failure
  bool fail(const char* why) {
    failure_ = why;
    return false;
  }
  // Looks at the host text in buffer_, so a caller must report the failure before clearing the
  // buffer.
  bool fail_host() { return fail(!buffer_.empty() && buffer_[0] == '[' ? "invalid IPv6 address" : "invalid host"); }
  bool scheme_state(int c);
  bool no_scheme_state(int c);
  void relative_state(int c);
  void relative_slash_state(int c);
  bool authority_state(int c);
  bool host_state(int c);
  bool port_state(int c);
  void file_state(int c);
  void file_slash_state(int c);
  bool file_host_state(int c);
  void path_start_state(int c);
  void path_state(int c);
  bool take_plain_segments();
  void opaque_path_state(int c);
  void query_state(int c);

  std::string_view in_;
  const UrlView* base_;
  UrlRecord url_;
  State state_ = State::kSchemeStart;
  // Signed because stepping back from the first character, or restarting, leaves it at -1 until
  // run() increments it.
  ptrdiff_t p_ = 0;
  // Text of the component being read. It is empty when a new state begins, except for the scheme's
  // first letter and for a drive letter that file_host_state leaves to path_state.
  std::string buffer_;
  bool special_ = false;
  // Set at the first "@". Another "@" then shows that the earlier one belonged to the credentials.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  // Stays set across several "@" signs, so only the first ":" parts the name from the password.
  bool password_token_seen_ = false;
  uint32_t port_value_ = 0;
  // Tells "h:" with no digits, which leaves the port absent, from "h:0".
  bool port_seen_ = false;
  const char* failure_ = "invalid URL";
};

bool Parser::run() {
  for (p_ = 0;; ++p_) {
    if (!step(at(p_))) return false;
    if (p_ >= static_cast<ptrdiff_t>(in_.size())) return true;
  }
}

bool Parser::step(int c) {
  switch (state_) {
    case State::kSchemeStart:
      if (is_alpha(c)) {
        buffer_ += to_lower(static_cast<char>(c));
        state_ = State::kScheme;
      } else {
        state_ = State::kNoScheme;
        --p_;
      }
      return true;
    case State::kScheme:
      return scheme_state(c);
    case State::kNoScheme:
      return no_scheme_state(c);
    case State::kSpecialRelativeOrAuthority:
      if (c == '/' && at(p_ + 1) == '/') {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        ++p_;
      } else {
        state_ = State::kRelative;
        --p_;
      }
      return true;
    case State::kPathOrAuthority:
      // scheme_state has already skipped the first slash, so this is the second. In "a:/b" there
      // is none, and the path state puts the skipped slash back when it adds the segment.
      if (c == '/') {
        state_ = State::kAuthority;
      } else {
        state_ = State::kPath;
        --p_;
      }
      return true;
    case State::kRelative:
      relative_state(c);
      return true;
    case State::kRelativeSlash:
      relative_slash_state(c);
      return true;
    case State::kSpecialAuthoritySlashes:
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      if (c == '/' && at(p_ + 1) == '/') {
        ++p_;
      } else {
        --p_;
      }
      return true;
    case State::kSpecialAuthorityIgnoreSlashes:
      // Any number of slashes and backslashes may precede the authority.
      while (c == '/' || c == '\\') c = at(++p_);
      state_ = State::kAuthority;
      // The loop stops on the first other character, which the authority state must read itself.
      --p_;
      return true;
    case State::kAuthority:
      return authority_state(c);
    case State::kHost:
      return host_state(c);
    case State::kPort:
      return port_state(c);
    case State::kFile:
      file_state(c);
      return true;
    case State::kFileSlash:
      file_slash_state(c);
      return true;
    case State::kFileHost:
      return file_host_state(c);
    case State::kPathStart:
      path_start_state(c);
      return true;
    case State::kPath:
      path_state(c);
      return true;
    case State::kOpaquePath:
      opaque_path_state(c);
      return true;
    case State::kQuery:
      query_state(c);
      return true;
    case State::kFragment:
      // Nothing ends a fragment but the input.
      if (c != kEof) {
        // Each move to this state creates the fragment first, so the dereference holds.
        append_encoded_run(*url_.fragment, in_.substr(p_), encode_table(EncodeSet::kFragment));
        // Leaves p_ on the last byte; run() then advances to the end and one more step sees kEof.
        p_ = static_cast<ptrdiff_t>(in_.size()) - 1;
      }
      return true;
  }
  return false;
}

bool Parser::scheme_state(int c) {
  if (is_scheme_char(c)) {
    size_t end = static_cast<size_t>(p_);
    while (end < in_.size() && is_scheme_char(static_cast<unsigned char>(in_[end]))) ++end;
    // Only the newly appended part needs lowering, since the first letter was lowered when it was
    // stored.
    size_t old_size = buffer_.size();
    buffer_.append(in_.substr(p_, end - p_));
    for (size_t i = old_size; i < buffer_.size(); ++i) buffer_[i] = to_lower(buffer_[i]);
    p_ = static_cast<ptrdiff_t>(end) - 1;
    return true;
  }
  if (c != ':') {
    // Not a scheme after all: start over, reading the input as a relative address.
    buffer_.clear();
    state_ = State::kNoScheme;
    // The increment in run() turns this into offset 0.
    p_ = -1;
    return true;
  }
  set_scheme(std::move(buffer_));
  // A moved-from string has an unspecified value, and later states count on an empty buffer.
  buffer_.clear();
  // "file" is special too, so it has to be tested before the special branches.
  if (url_.scheme == "file") {
    state_ = State::kFile;
  } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
    state_ = State::kSpecialRelativeOrAuthority;
  } else if (special()) {
    state_ = State::kSpecialAuthoritySlashes;
  } else if (at(p_ + 1) == '/') {
    state_ = State::kPathOrAuthority;
    ++p_;
  } else {
    // No slash follows the colon, as in "mailto:x": the rest is one opaque string without
    // segments.
    url_.opaque_path = true;
    state_ = State::kOpaquePath;
  }
  return true;
}

bool Parser::no_scheme_state(int c) {
  // An opaque path has no segments to resolve against, so such a base accepts only a fragment:
  // "#f" on "mailto:x" gives "mailto:x#f", while "y" fails.
  if (base_ == nullptr || (base_->opaque_path && c != '#')) return fail("relative URL without a base");
  if (base_->opaque_path) {
    set_scheme(std::string(base_->scheme));
    url_.path = base_->path;
    url_.opaque_path = true;
    assign(url_.query, base_->query);
    url_.fragment.emplace();
    state_ = State::kFragment;
  } else if (base_->scheme != "file") {
    state_ = State::kRelative;
    --p_;
  } else {
    // The file state does its own relative resolution, because drive letters change which part of
    // the base path survives.
    state_ = State::kFile;
    --p_;
  }
  return true;
}

void Parser::relative_state(int c) {
  set_scheme(std::string(base_->scheme));
  if (c == '/' || (special() && c == '\\')) {
    state_ = State::kRelativeSlash;
    return;
  }
  url_.username = base_->username;
  url_.password = base_->password;
  assign(url_.host, base_->host);
  url_.port = base_->port;
  url_.path = base_->path;
  assign(url_.query, base_->query);
  if (c == '?') {
    url_.query.emplace();
    state_ = State::kQuery;
  } else if (c == '#') {
    url_.fragment.emplace();
    state_ = State::kFragment;
  } else if (c != kEof) {
    url_.query.reset();
    shorten_path(url_);
    state_ = State::kPath;
    --p_;
  }
}

void Parser::relative_slash_state(int c) {
  // Two slashes, as in "//x", replace the base's authority, so nothing but the scheme has been
  // copied yet.
  if (special() && (c == '/' || c == '\\')) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = State::kAuthority;
  } else {
    url_.username = base_->username;
    url_.password = base_->password;
    assign(url_.host, base_->host);
    url_.port = base_->port;
    // The record's path is still empty, so "/x" replaces the base path while host, port and
    // credentials remain.
    state_ = State::kPath;
    --p_;
  }
}

bool Parser::authority_state(int c) {
  if (c == '@') {
    // Only the last "@" ends the credentials; an earlier one is data. In "a@b@h" the second "@"
    // turns the buffer into "%40b", and the user name becomes "a%40b".
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    const EncodeTable& userinfo = encode_table(EncodeSet::kUserinfo);
    for (char b : buffer_) {
      if (b == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_encoded(password_token_seen_ ? url_.password : url_.username, static_cast<unsigned char>(b), userinfo);
    }
    buffer_.clear();
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return fail("empty host");
    // The buffer holds raw input bytes, so its size is the distance back to the host's start; the
    // extra one cancels the increment in run().
    p_ -= static_cast<ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::kHost;
  } else {
    size_t end = static_cast<size_t>(p_) + 1;
    const ByteSet& stop = special() ? kSpecialAuthorityEnd : kAuthorityEnd;
    while (end < in_.size() && !stop.contains(in_[end])) ++end;
    if (buffer_.empty() && (end == in_.size() || in_[end] != '@')) {
      // No credentials follow: the steps would buffer this run only to re-read it as the host.
      state_ = State::kHost;
      --p_;
      return true;
    }
    // The run ends just before "@", or at the end of a non-empty buffer's text; the next step
    // decides what the buffer was.
    buffer_.append(in_.substr(p_, end - p_));
    p_ = static_cast<ptrdiff_t>(end) - 1;
  }
  return true;
}

bool Parser::host_state(int c) {
  // A colon inside brackets is part of an IPv6 address: in "[::1]:80" only the last one starts the
  // port.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return fail("empty host");
    auto host = parse_host(buffer_, special() ? HostKind::kSpecial : HostKind::kOpaque);
    if (!host) return fail_host();
    url_.host = std::move(*host);
    buffer_.clear();
    state_ = State::kPort;
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    --p_;
    if (special() && buffer_.empty()) return fail("empty host");
    auto host = parse_host(buffer_, special() ? HostKind::kSpecial : HostKind::kOpaque);
    if (!host) return fail_host();
    url_.host = std::move(*host);
    buffer_.clear();
    state_ = State::kPathStart;
  } else {
    // Runs stop at each colon and bracket, so the flag is current whenever a colon is judged.
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    size_t end = static_cast<size_t>(p_) + 1;
    const ByteSet& stop = special() ? kSpecialHostEnd : kHostEnd;
    while (end < in_.size() && !stop.contains(in_[end])) ++end;
    buffer_.append(in_.substr(p_, end - p_));
    p_ = static_cast<ptrdiff_t>(end) - 1;
  }
  return true;
}

bool Parser::port_state(int c) {
  if (is_digit(c)) {
    // Leading zeros are allowed; once past 65535 the port can only fail, so stop early.
    port_value_ = port_value_ * 10 + static_cast<uint32_t>(c - '0');
    port_seen_ = true;
    // Checked after each digit, so the value never exceeds 655359 and cannot overflow 32 bits.
    // "00080" still gives 80.
    return port_value_ <= 65535 || fail("invalid port number");
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    if (port_seen_) {
      auto def = default_port(url_.scheme);
      if (def && *def == port_value_) {
        url_.port.reset();
      } else {
        url_.port = static_cast<uint16_t>(port_value_);
      }
    }
    state_ = State::kPathStart;
    --p_;
    return true;
  }
  return fail("invalid port number");
}

void Parser::file_state(int c) {
  set_scheme("file");
  // A file address has a host even when none is written; it is then empty rather than absent.
  url_.host.emplace();
  if (c == '/' || c == '\\') {
    state_ = State::kFileSlash;
  } else if (base_ != nullptr && base_->scheme == "file") {
    assign(url_.host, base_->host);
    url_.path = base_->path;
    assign(url_.query, base_->query);
    if (c == '?') {
      url_.query.emplace();
      state_ = State::kQuery;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::kFragment;
    } else if (c != kEof) {
      url_.query.reset();
      if (!starts_with_windows_drive_letter(from_pointer())) {
        shorten_path(url_);
      } else {
        url_.path.clear();
      }
      state_ = State::kPath;
      --p_;
    }
  } else {
    state_ = State::kPath;
    --p_;
  }
}

void Parser::file_slash_state(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::kFileHost;
    return;
  }
  if (base_ != nullptr && base_->scheme == "file") {
    assign(url_.host, base_->host);
    // A base drive letter carries over to a path that names none.
    if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
        is_normalized_windows_drive_letter(first_segment(base_->path))) {
      url_.path += '/';
      url_.path += first_segment(base_->path);
    }
  }
  state_ = State::kPath;
  --p_;
}

bool Parser::file_host_state(int c) {
  if (!(c == kEof || c == '/' || c == '\\' || c == '?' || c == '#')) {
    buffer_ += static_cast<char>(c);
    return true;
  }
  // The terminator is left for the next state in each case below.
  --p_;
  if (is_windows_drive_letter(buffer_)) {
    // "file://C:/x": the drive letter is the path's first segment, not a host; it stays in the buffer.
    state_ = State::kPath;
  } else if (buffer_.empty()) {
    url_.host.emplace();
    state_ = State::kPathStart;
  } else {
    auto host = parse_host(buffer_, HostKind::kSpecial);
    if (!host) return fail_host();
    if (*host == "localhost") host->clear();
    url_.host = std::move(*host);
    buffer_.clear();
    state_ = State::kPathStart;
  }
  return true;
}

void Parser::path_start_state(int c) {
  if (special()) {
    state_ = State::kPath;
    // A slash is consumed here because the path state writes the one before each segment itself;
    // any other character must be read again.
    if (c != '/' && c != '\\') --p_;
  } else if (c == '?') {
    url_.query.emplace();
    state_ = State::kQuery;
  } else if (c == '#') {
    url_.fragment.emplace();
    state_ = State::kFragment;
  } else if (c != kEof) {
    state_ = State::kPath;
    if (c != '/') --p_;
  }
}

// The common case of the path state in one pass: from a segment start, whole segments that need no
// encoding and are no dot segments (none starts with "." or "%") are copied as they are, and the last
// plain segment before the path's end is left in the buffer, exactly as the byte-wise steps would.
bool Parser::take_plain_segments() {
  // Returns true after moving p_, and false with nothing changed when the very first segment needs
  // the slower way. A partly plain path is taken up to its last good slash.
  const EncodeTable& encode = encode_table(EncodeSet::kPath);
  const size_t start = static_cast<size_t>(p_);
  size_t last_slash = std::string_view::npos;
  size_t i = start;
  bool at_segment_start = true;
  bool reached_end = false;
  for (;; ++i) {
    if (i == in_.size() || in_[i] == '?' || in_[i] == '#') {
      reached_end = true;
      break;
    }
    char ch = in_[i];
    if (ch == '/') {
      last_slash = i;
      at_segment_start = true;
      continue;
    }
    // A backslash stops the scan in special schemes because it must come out as "/", which a plain
    // copy would not do.
    if (encode.contains(static_cast<unsigned char>(ch)) || (special() && ch == '\\') ||
        (at_segment_start && (ch == '.' || ch == '%'))) {
      break;
    }
    at_segment_start = false;
  }
  // For "a/b" the path receives "/a" and the buffer "b". An input ending in a slash, "a/b/", goes
  // below instead: the path receives "/a/b", and the next step adds the final "/" for the empty
  // last segment.
  if (reached_end && !at_segment_start) {
    // Complete segments go to the path; the last one waits in the buffer for the terminator.
    size_t last_start = last_slash == std::string_view::npos ? start : last_slash + 1;
    if (last_slash != std::string_view::npos) {
      url_.path += '/';
      url_.path.append(in_.substr(start, last_slash - start));
    }
    buffer_.assign(in_.substr(last_start, i - last_start));
    p_ = static_cast<ptrdiff_t>(i) - 1;
    return true;
  }
  if (last_slash == std::string_view::npos) return false;
  // For "a/b/../c" the scan stops at the dots, the path receives "/a/b" and the step after the
  // slash reads "..".
  url_.path += '/';
  url_.path.append(in_.substr(start, last_slash - start));
  p_ = static_cast<ptrdiff_t>(last_slash);  // the next step starts the following segment
  return true;
}

void Parser::path_state(int c) {
  // Reaching a slash, "?", "#" or the end completes the segment in the buffer; other characters
  // only fill it.
  bool slash = c == '/' || (special() && c == '\\');
  if (!(c == kEof || slash || c == '?' || c == '#')) {
    // A file path's first segment may be a drive letter, which the byte-wise steps normalise.
    if (buffer_.empty() && (url_.scheme != "file" || !url_.path.empty()) && take_plain_segments()) return;
    // Encode the whole segment up to its end in one go.
    size_t end = static_cast<size_t>(p_) + 1;
    const ByteSet& stop = special() ? kSpecialPathEnd : kPathEnd;
    while (end < in_.size() && !stop.contains(in_[end])) ++end;
    append_encoded_run(buffer_, in_.substr(p_, end - p_), encode_table(EncodeSet::kPath));
    p_ = static_cast<ptrdiff_t>(end) - 1;
    return;
  }
  if (is_double_dot(buffer_)) {
    shorten_path(url_);
    // With no slash after the dots, an empty last segment remains: "/a/b/.." gives "/a/". With
    // one, the next segment brings its own slash, so "/a/b/../c" gives "/a/c".
    if (!slash) url_.path += '/';
  } else if (is_single_dot(buffer_)) {
    if (!slash) url_.path += '/';
  } else {
    // Only the first segment of a file path counts as a drive, so "C|" becomes "C:" there and
    // stays as written further down.
    if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
    url_.path += '/';
    url_.path += buffer_;
  }
  buffer_.clear();
  if (c == '?') {
    url_.query.emplace();
    state_ = State::kQuery;
  } else if (c == '#') {
    url_.fragment.emplace();
    state_ = State::kFragment;
  }
}

void Parser::opaque_path_state(int c) {
  if (c == '?') {
    url_.query.emplace();
    state_ = State::kQuery;
  } else if (c == '#') {
    url_.fragment.emplace();
    state_ = State::kFragment;
  } else if (c == ' ') {
    // A space before the query or fragment is encoded so that it survives serialisation.
    int next = at(p_ + 1);
    // Only the space directly before the mark is encoded: with two, the first stays as it is.
    // Spaces at the end of the input were trimmed beforehand.
    url_.path += (next == '?' || next == '#') ? "%20" : " ";
  } else if (c != kEof) {
    append_encoded(url_.path, static_cast<unsigned char>(c), encode_table(EncodeSet::kC0Control));
  }
}

void Parser::query_state(int c) {
  if (c == '#') {
    url_.fragment.emplace();
    state_ = State::kFragment;
  } else if (c != kEof) {
    // Only "#" ends a query, so slashes and further question marks are part of it.
    size_t end = in_.find('#', p_);
    if (end == std::string_view::npos) end = in_.size();
    append_encoded_run(*url_.query, in_.substr(p_, end - p_),
                       encode_table(special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery));
    p_ = static_cast<ptrdiff_t>(end) - 1;
  }
}

}  // namespace

Result<Url> parse_with_reason(std::string_view input, const Url* base) {
  // Offsets into the serialisation are 32-bit, and encoding can triple the input's length.
  if (input.size() >= (size_t{1} << 28)) return make_error("URL too long");
  // Declared here because the parser reads through a view that may point into it.
  std::string storage;
  std::string_view in = preprocess(input, storage);
  UrlView base_view;
  // The views borrow from *base for this call only; the parser copies what it keeps into its own
  // record.
  if (base != nullptr) base_view = UrlBuilder::split(*base);
  Parser parser(in, base != nullptr ? &base_view : nullptr);
  if (!parser.run()) return make_error(parser.failure());
  return UrlBuilder::build(parser.url());
}

// The same parse for callers that need no reason: the error text is dropped.
std::optional<Url> parse(std::string_view input, const Url* base) {
  Result<Url> url = parse_with_reason(input, base);
  if (!url) return std::nullopt;
  return std::move(url).value();
}

}  // namespace kv::url
