// Web addresses: parsing, serialisation and the components every subsystem reads.
// Parsing follows the web's URL parsing rules step by step, so an address means here what it means
// to the web engine. Values are immutable and safe to copy and to share between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kv::url {

class Url;

// Parses `input` (UTF-8; invalid sequences become U+FFFD) against `base`; nullopt on failure and for
// inputs of 256 MiB or more.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The same, with the reason for a failure ("relative URL without a base", "empty host",
// "invalid host", "invalid IPv6 address", "invalid port number", "URL too long").
Result<Url> parse_with_reason(std::string_view input, const Url* base = nullptr);

// A parsed address. Getters return the values the web's URL interface returns for the same address.
// A default-constructed Url is empty: every getter returns "" (origin "null").
class Url {
 public:
  // The whole serialised address, e.g. "https://user@example.com:8080/a/b?q=1#top".
  const std::string& href() const { return href_; }
  // The scheme with its colon, e.g. "https:".
  std::string protocol() const;
  // The scheme alone, lower-case, e.g. "https".
  std::string_view scheme() const;
  // The user name, percent-encoded; empty when none.
  std::string username() const;
  // The password, percent-encoded; empty when none.
  std::string password() const;
  // The host with ":port" when a port is set, e.g. "example.com:8080"; empty when there is no host.
  std::string host() const;
  // The host without port; IPv6 addresses keep their brackets, e.g. "[::1]".
  std::string hostname() const;
  // The port as decimal text; empty when none or when it is the scheme's default.
  std::string port() const;
  // The path, e.g. "/a/b", or the opaque path of e.g. "mailto:x@y".
  std::string pathname() const;
  // "?" plus the query; empty when the query is absent or empty.
  std::string search() const;
  // "#" plus the fragment; empty when the fragment is absent or empty.
  std::string hash() const;
  // The serialised origin, e.g. "https://example.com:8080", or "null" for an opaque origin.
  std::string origin() const;

  // True for the special schemes: ftp, file, http, https, ws, wss.
  bool is_special() const { return special_; }
  // True for addresses such as "mailto:x@y" or "data:,x" whose path is one opaque string.
  bool has_opaque_path() const { return opaque_path_; }
  // True when the address has a host (possibly empty, as in "file:///x").
  bool has_host() const { return has_authority_; }
  // The explicit port; nullopt when absent (a scheme's default port is never stored).
  std::optional<uint16_t> port_number() const { return port_; }
  // The port in effect: the explicit one, else the scheme's default (80, 443, 21); nullopt when none.
  std::optional<uint16_t> effective_port() const;
  // True when the address has a query, even an empty one ("x?").
  bool has_query() const { return query_start_ != kNone; }
  // True when the address has a fragment, even an empty one ("x#").
  bool has_fragment() const { return fragment_start_ != kNone; }
  // The address without its fragment, e.g. for comparing documents.
  std::string_view href_without_fragment() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class UrlBuilder;
  static constexpr uint32_t kNone = UINT32_MAX;

  // The components are slices of href_, found by these offsets:
  // scheme ":" ["//" [username [":" password] "@"] host [":" port]] path ["?" query] ["#" fragment]
  std::string href_;
  uint32_t scheme_end_ = 0;      // index of the ':' after the scheme
  uint32_t username_start_ = 0;  // == username_end_ when empty
  uint32_t username_end_ = 0;
  uint32_t password_start_ = 0;  // == password_end_ when empty (index after ':')
  uint32_t password_end_ = 0;
  uint32_t host_start_ = 0;
  uint32_t host_end_ = 0;
  uint32_t path_start_ = 0;
  uint32_t query_start_ = kNone;     // index of '?'
  uint32_t fragment_start_ = kNone;  // index of '#'
  std::optional<uint16_t> port_;
  bool special_ = false;
  bool opaque_path_ = false;
  bool has_authority_ = false;  // "//" present (a host, possibly empty)
};

// The file address of an absolute POSIX path, e.g. "/tmp/a b" -> "file:///tmp/a%20b".
// Each segment is percent-encoded as the path serialiser requires; "/" separators are kept.
std::string file_url_from_path(std::string_view absolute_posix_path);

// Decodes every "%XX" escape (hex digits either case) to its byte; other bytes pass unchanged.
std::string percent_decode(std::string_view input);

// The byte sets that the standard percent-encodes in each position.
enum class EncodeSet {
  kC0Control,  // controls and bytes >= 0x7F
  kFragment,   // C0 plus space " < > `
  kQuery,      // C0 plus space " # < >
  kSpecialQuery,  // query plus '
  kPath,       // query plus ? ^ ` { }
  kUserinfo,   // path plus / : ; = @ [ \ ] |
  kComponent,  // userinfo plus $ % & + ,
  kForm,       // component plus ! ' ( ) ~  (application/x-www-form-urlencoded, without the space rule)
};

// Percent-encodes (upper-case hex) every byte of `input` that is in `set`.
std::string percent_encode(std::string_view input, EncodeSet set);

// Encodes like the script function encodeURIComponent: all but A-Z a-z 0-9 - _ . ! ~ * ' ( ).
std::string encode_uri_component(std::string_view input);

// The ASCII form of a domain by the standard's "domain to ASCII" (UTS #46, non-transitional,
// CheckBidi, CheckJoiners); nullopt when the domain is invalid or holds a forbidden code point. An
// ASCII domain is only lower-cased: its "xn--" labels are taken as written, as browsers do.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// The Unicode form of an ASCII domain for display ("xn--" labels decoded); invalid labels stay as given.
std::string domain_to_unicode(std::string_view domain);

}  // namespace kv::url
