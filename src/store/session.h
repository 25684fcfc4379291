// session.json in the local data folder: the tabs open at the last close. Read once at start-up
// and written at close or relaunch, on the event-loop thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kv {

struct Session {
  std::vector<std::string> tabs;  // addresses in tab order
  uint64_t active = 0;            // index into tabs; not checked against its length

  bool operator==(const Session&) const = default;
};

// No session when session.json is missing, unreadable or rejected. `rejected` (when given) tells
// whether an existing file was refused: the next write keeps it as session.bad.
std::optional<Session> load_session(const std::string& folder, bool* rejected = nullptr);
// Writes session.json through a temporary file; a file refused at load (`*rejected`) is kept as
// session.bad first. A failure leaves the old file and writes one line to standard error.
void write_session_file(const std::string& folder, const Session& session, bool* rejected = nullptr);
// Removes session.bad (the wipe of browsing data).
void remove_rejected_session_copy(const std::string& folder);

// Both members required, in object form (any key order, other keys skipped) or as an array of
// exactly the two values.
Result<Session> read_session_json(std::string_view text);
Result<std::string> session_json(const Session& session);

}  // namespace kv
