// session.json: what the start-up read accepts and the exact text written at close.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "store/session.h"
#include "../support/file_size_limit.h"
#include "../support/stderr_capture.h"
#include "../support/temp_folder.h"

namespace kv {
namespace {

using testing::TempFolder;

// Each test works on a real session.json in its own temporary folder, so the bytes on disk are
// checked as well as the values returned. Texts go in through folder.write and come back through
// load_session; sessions go out through write_session_file and are read back raw, parsed or both.
// The rejected flag links the two directions: a load raises it for a file it refuses, and the next
// write given that flag keeps the refused bytes as session.bad and lowers it. A write that fails
// must leave the earlier file as it was.
TEST(Session, LoadAcceptsOnlyTheTwoTypedMembers) {
  struct Case {
    const char* why;
    std::string text;
    std::optional<Session> expected;
  } cases[] = {
      {"object form", R"({"tabs": ["https://a/", "https://b/"], "active": 1})", Session{{"https://a/", "https://b/"}, 1}},
      {"key order free, index past the end left alone", R"({"active": 3, "tabs": ["a", "b"]})", Session{{"a", "b"}, 3}},
      {"empty tabs", R"({"tabs": [], "active": 0})", Session{{}, 0}},
      {"other keys skipped", R"({"x": {"tabs": 1}, "tabs": ["a"], "active": 0, "x": 2})", Session{{"a"}, 0}},
      {"positional form", R"([["a"], 0])", Session{{"a"}, 0}},
      {"addresses not checked", R"([["not an address", ""], 18446744073709551615])",
       Session{{"not an address", ""}, UINT64_MAX}},
      {"white space around", " \r\n\t[[], 0]\n", Session{{}, 0}},
      {"no active", R"({"tabs": ["a"]})", std::nullopt},
      {"no tabs", R"({"active": 0})", std::nullopt},
      {"positional form with one element", R"([["a"]])", std::nullopt},
      {"positional form with three elements", R"([["a"], 0, 0])", std::nullopt},
      {"number among the addresses", R"({"tabs": ["a", 1], "active": 0})", std::nullopt},
      {"negative index", R"({"tabs": [], "active": -1})", std::nullopt},
      {"fractional index", R"({"tabs": [], "active": 0.5})", std::nullopt},
      {"index as a string", R"({"tabs": [], "active": "0"})", std::nullopt},
      {"index past 64 bits", R"({"tabs": [], "active": 18446744073709551616})", std::nullopt},
      {"key written twice", R"({"tabs": [], "active": 0, "active": 0})", std::nullopt},
      {"key repeated through an escape", R"({"tabs": [], "active": 0, "\u0061ctive": 0})", std::nullopt},
      {"top-level string", R"("tabs")", std::nullopt},
      {"trailing characters", R"({"tabs": [], "active": 0},)", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF[[], 0]", std::nullopt},
      {"not JSON", "tabs=a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder folder;
    folder.write("session.json", c.text);
    bool rejected = false;
    EXPECT_EQ(load_session(folder.path(), &rejected), c.expected);
    EXPECT_EQ(rejected, !c.expected.has_value());
    // The load has no side effect even on a refused file; setting the bytes aside is left to the
    // next write.
    EXPECT_EQ(folder.read("session.json"), c.text);
  }
  TempFolder empty;
  EXPECT_EQ(load_session(empty.path()), std::nullopt);
}

// The layout has no newline after the closing brace, and an empty list stays on one line as [].
// With two tabs the lines are brace, tabs opener, two addresses, closing bracket, active and
// brace, which makes seven.
TEST(Session, WrittenLayouts) {
  struct Case {
    const char* why;
    Session session;
    std::string text;
  } cases[] = {
      {"two tabs: seven lines", Session{{"https://a/", "https://b/?q=\"x\""}, 1},
       "{\n  \"tabs\": [\n    \"https://a/\",\n    \"https://b/?q=\\\"x\\\"\"\n  ],\n  \"active\": 1\n}"},
      {"no tabs: four lines", Session{{}, 0}, "{\n  \"tabs\": [],\n  \"active\": 0\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder folder;
    write_session_file(folder.path(), c.session);
    EXPECT_EQ(folder.read("session.json"), c.text);
    // The empty braces build the end iterator, so the distance is the number of entries in the
    // folder, and session.json alone gives 1.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary file stays";
    EXPECT_EQ(load_session(folder.path()), c.session);
  }
}

TEST(Session, UnwritableSessionKeepsTheOldFile) {
  TempFolder folder;
  write_session_file(folder.path(), Session{{"https://old/"}, 0});
  std::string old = folder.read("session.json");
  testing::StderrCapture captured;
  // The byte 0xFF cannot occur in UTF-8, so this save fails because of its content, while the one
  // below fails because of the disk.
  write_session_file(folder.path(), Session{{"https://bad/\xFF"}, 0});  // no valid text
  EXPECT_EQ(folder.read("session.json"), old);
  {
    // The limit is confined to this block so that it covers the write alone.
    testing::FileSizeLimit full_disk;
    write_session_file(folder.path(), Session{{"https://new/"}, 0});
  }
  EXPECT_EQ(folder.read("session.json"), old);
  const std::string path = folder.file("session.json");
  EXPECT_EQ(captured.take(),
            "Korvel Browser: cannot save " + path + ": text is not valid UTF-8\n"
            "Korvel Browser: cannot save " + path + ": File too large\n");
}

// Regression: a damaged session.json was overwritten at close with no copy kept.
TEST(Session, RejectedFileIsKeptAsBadAtTheNextWrite) {
  TempFolder folder;
  // The number 1 in the list is enough to refuse the whole file; the good first address is not
  // salvaged.
  const std::string damaged = R"({"tabs": ["https://a/", 1], "active": 0})";
  folder.write("session.json", damaged);
  bool rejected = false;
  EXPECT_EQ(load_session(folder.path(), &rejected), std::nullopt);
  ASSERT_TRUE(rejected);
  // The flag goes in raised, which makes this write keep the damaged bytes before the new text
  // takes their place.
  write_session_file(folder.path(), Session{{"https://b/"}, 0}, &rejected);
  EXPECT_FALSE(rejected);
  EXPECT_EQ(folder.read("session.bad"), damaged);
  EXPECT_EQ(load_session(folder.path()), (Session{{"https://b/"}, 0}));
  // Writing a good session does not drop the kept copy; that takes this separate call.
  remove_rejected_session_copy(folder.path());
  EXPECT_FALSE(folder.exists("session.bad"));
}

}  // namespace
}  // namespace kv
