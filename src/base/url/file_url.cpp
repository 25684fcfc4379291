// File addresses of local paths: "file://" plus the path with each byte that parsing would change or
// read as syntax percent-encoded, so the address decodes back to exactly the same bytes.
#include <string>

#include "base/url/percent_encoding.h"
#include "base/url/url.h"

namespace kv::url {
namespace {

// The path set plus "%" (a literal percent sign), "\" (a separator in file addresses) and "|" (which
// would turn a leading "C|" into a drive letter).
EncodeTable make_file_path_table() {
  EncodeTable t = encode_table(EncodeSet::kPath);
  for (unsigned char c : {'%', '\\', '|'}) t.member[c] = true;
  return t;
}

}  // namespace

std::string file_url_from_path(std::string_view absolute_posix_path) {
  static const EncodeTable kTable = make_file_path_table();
  std::string out = "file://";
  out.reserve(out.size() + absolute_posix_path.size() + 8);
  // A relative path is a caller's mistake; rooting it still yields a well-formed address.
  if (absolute_posix_path.empty() || absolute_posix_path.front() != '/') out += '/';
  for (char c : absolute_posix_path) append_encoded(out, static_cast<unsigned char>(c), kTable);
  return out;
}

}  // namespace kv::url
