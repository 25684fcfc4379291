/*
 * Reads and writes the open tabs as a JSON document, with a field table that names the two members
 * for the shared record code. The `rejected` flag links load and save: loading sets it when the
 * file could not be read or parsed, and the save hands it on so that such a file is set aside
 * before it is replaced.
 */
#include "store/session.h"

#include "base/json/record.h"
#include "store/profile_file.h"

namespace kv {

template <>
struct json::RecordFields<Session> {
  static constexpr auto fields =
      std::tuple{required_field("tabs", &Session::tabs), required_field("active", &Session::active)};
};

namespace {
constexpr std::string_view kSessionFile = "session.json";
}

Result<Session> read_session_json(std::string_view text) { return json::read_document<Session>(text); }

Result<std::string> session_json(const Session& session) { return json::write_document(session); }

std::optional<Session> load_session(const std::string& folder, bool* rejected) {
  ProfileFileRead file = read_profile_file(folder, kSessionFile);
  // A missing file is no refusal: the flag becomes false and the caller simply gets no session.
  if (rejected) *rejected = file.status == ProfileFileRead::Status::kUnreadable;
  if (file.status != ProfileFileRead::Status::kRead) return std::nullopt;
  Result<Session> session = read_session_json(file.text);
  if (!session) {
    if (rejected) *rejected = true;
    return std::nullopt;
  }
  return std::move(*session);
}

void write_session_file(const std::string& folder, const Session& session, bool* rejected) {
  // An address that is no valid UTF-8 cannot be written as JSON; the old file then stays.
  (void)save_profile_file(folder, kSessionFile, session_json(session), rejected);
}

void remove_rejected_session_copy(const std::string& folder) { remove_rejected_file(folder, kSessionFile); }

}  // namespace kv
