/*
 * Maps the members of a release document to the fields of Release and reads a body through that
 * table, within the limits on size and depth.
 */
#include "base/json/record.h"
#include "update/release.h"

template <>
struct kv::json::RecordFields<kv::Release> {
  // The array form is read in this order, so moving an entry changes its meaning.
  static constexpr auto fields = std::tuple{
      required_field("version", &Release::version), optional_field("notes", &Release::notes),
      required_field("url", &Release::url),         required_field("sha256", &Release::sha256),
      required_field("signature", &Release::signature), optional_field("size", &Release::size)};
};

namespace kv {

Result<Release> release_manifest_from_json(std::string_view body) {
  if (body.size() > kReleaseMaxBytes) return make_error("release description too large");
  return json::read_document<Release>(body, kReleaseMaxDepth);
}

}  // namespace kv
