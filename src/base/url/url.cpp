// Url: the packed form of a parsed address (one string plus component offsets), its getters and origin.
#include "base/url/url.h"

#include <string>

#include "base/url/url_record.h"

namespace kv::url {

// Schemes not listed, "file" among them, have no default port.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

// One past scheme_end_ takes in the colon. On an empty Url, substr clips to "".
std::string Url::protocol() const { return href_.substr(0, scheme_end_ + 1); }

// The view points into href_, so it must not outlive this Url.
std::string_view Url::scheme() const { return std::string_view(href_).substr(0, scheme_end_); }

std::string Url::username() const { return href_.substr(username_start_, username_end_ - username_start_); }

std::string Url::password() const { return href_.substr(password_start_, password_end_ - password_start_); }

std::string Url::hostname() const { return href_.substr(host_start_, host_end_ - host_start_); }

std::string Url::host() const {
  std::string out = hostname();
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const {
  // The path ends at the first component that exists after it: query, then fragment, then the end
  // of the string.
  uint32_t end = query_start_ != kNone ? query_start_ : fragment_start_ != kNone ? fragment_start_ : href_.size();
  return href_.substr(path_start_, end - path_start_);
}

std::string Url::search() const {
  if (query_start_ == kNone) return {};
  uint32_t end = fragment_start_ != kNone ? fragment_start_ : href_.size();
  // A lone "?" has length 1 and reads as "", although has_query() is true for it.
  return end - query_start_ <= 1 ? std::string() : href_.substr(query_start_, end - query_start_);
}

std::string Url::hash() const {
  if (fragment_start_ == kNone || href_.size() - fragment_start_ <= 1) return {};
  return href_.substr(fragment_start_);
}

std::string_view Url::href_without_fragment() const {
  return std::string_view(href_).substr(0, fragment_start_ != kNone ? fragment_start_ : href_.size());
}

// The explicit port wins; the default is looked up from the scheme at each call.
std::optional<uint16_t> Url::effective_port() const { return port_ ? port_ : default_port(scheme()); }

std::string Url::origin() const {
  std::string_view s = scheme();
  if (s == "blob") {
    // A blob address carries its creator's origin in its path, for http(s) creators only.
    auto inner = parse(pathname());
    // The recursion stops after one level, as the inner scheme must be http or https and so cannot
    // be "blob" again.
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out(s);
    out += "://";
    out += host();
    return out;
  }
  return "null";  // file and every non-special scheme have an opaque origin
}

// The reverse of build(): cuts href_ back into components without their delimiters. The fragment
// is not carried over.
UrlView UrlBuilder::split(const Url& url) {
  const std::string_view href = url.href_;
  auto slice = [&](uint32_t from, uint32_t to) { return href.substr(from, to - from); };
  const uint32_t path_end = url.query_start_ != Url::kNone      ? url.query_start_
                            : url.fragment_start_ != Url::kNone ? url.fragment_start_
                                                                : static_cast<uint32_t>(href.size());
  UrlView v;
  v.scheme = url.scheme();
  v.username = slice(url.username_start_, url.username_end_);
  v.password = slice(url.password_start_, url.password_end_);
  if (url.has_authority_) v.host = slice(url.host_start_, url.host_end_);
  v.port = url.port_;
  v.path = slice(url.path_start_, path_end);
  v.opaque_path = url.opaque_path_;
  if (url.query_start_ != Url::kNone) {
    uint32_t end = url.fragment_start_ != Url::kNone ? url.fragment_start_ : static_cast<uint32_t>(href.size());
    // Skips the '?', which query_start_ points at.
    v.query = slice(url.query_start_ + 1, end);
  }
  return v;
}

Url UrlBuilder::build(const UrlRecord& r) {
  Url url;
  std::string& out = url.href_;
  // The 16 leaves room for the remaining delimiters and the port: ":", "//", ":", "@", ":" and
  // five digits come to 11.
  out.reserve(r.scheme.size() + r.username.size() + r.password.size() + (r.host ? r.host->size() : 0) +
              r.path.size() + (r.query ? r.query->size() + 1 : 0) + (r.fragment ? r.fragment->size() + 1 : 0) +
              16);
  out = r.scheme;
  url.scheme_end_ = out.size();
  out += ':';
  if (r.host) {
    url.has_authority_ = true;
    out += "//";
    // A password alone is enough for the "@" part: the result is "//:pw@host", with an empty user
    // name slice.
    if (!r.username.empty() || !r.password.empty()) {
      url.username_start_ = out.size();
      out += r.username;
      url.username_end_ = out.size();
      if (!r.password.empty()) {
        out += ':';
        url.password_start_ = out.size();
        out += r.password;
        url.password_end_ = out.size();
      } else {
        // Both offsets sit on the '@', so password() gives an empty slice.
        url.password_start_ = url.password_end_ = out.size();
      }
      out += '@';
    } else {
      // No credentials: the four offsets coincide where the host begins, and both getters return
      // "".
      url.username_start_ = url.username_end_ = url.password_start_ = url.password_end_ = out.size();
    }
    url.host_start_ = out.size();
    out += *r.host;
    url.host_end_ = out.size();
    if (r.port) {
      out += ':';
      out += std::to_string(*r.port);
    }
  } else {
    url.username_start_ = url.username_end_ = url.password_start_ = url.password_end_ = out.size();
    url.host_start_ = url.host_end_ = out.size();
    // A path starting with an empty segment would read as a host: "/." keeps it a path.
    if (!r.opaque_path && r.path.size() > 1 && r.path[0] == '/' && r.path[1] == '/') out += "/.";
  }
  // Taken after a possible "/.", so that prefix is part of href_ but not of the path. Path "//x"
  // under scheme "foo" serialises as "foo:/.//x", while pathname() still returns "//x" and split()
  // hands back the same path.
  url.path_start_ = out.size();
  out += r.path;
  // Tests presence, not length: an empty query still writes its '?', and likewise an empty
  // fragment its '#'.
  if (r.query) {
    url.query_start_ = out.size();
    out += '?';
    out += *r.query;
  }
  if (r.fragment) {
    url.fragment_start_ = out.size();
    out += '#';
    out += *r.fragment;
  }
  url.port_ = r.port;
  url.special_ = is_special_scheme(r.scheme);
  url.opaque_path_ = r.opaque_path;
  return url;
}

}  // namespace kv::url
