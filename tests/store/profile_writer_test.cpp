// Writes queued off the event loop: they happen in order, and no later write or read of the same
// process gets ahead of them.
#include "store/profile_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../support/temp_folder.h"
#include "store/profile_file.h"
#include "store/store.h"

namespace kv {
namespace {

using testing::TempFolder;

// A text built slowly on the writer thread, so anything that does not wait for it runs first.
std::function<Result<std::string>()> slow_text(std::string text, std::atomic<bool>* built = nullptr) {
  return [text = std::move(text), built]() -> Result<std::string> {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (built) *built = true;
    return text;
  };
}

TEST(ProfileWriter, ReadsAndLaterWritesWaitForQueuedOnes) {
  TempFolder folder;
  std::atomic<bool> built = false;
  write_profile_file_later(folder.path(), "a.json", slow_text("queued", &built));
  // A read sees the queued text, not the file before it.
  ProfileFileRead read = read_profile_file(folder.path(), "a.json");
  EXPECT_TRUE(built);
  EXPECT_EQ(read.text, "queued");

  // A direct write after a queued one is the one that stays.
  write_profile_file_later(folder.path(), "a.json", slow_text("older"));
  ASSERT_TRUE(write_profile_file(folder.path(), "a.json", "newer").ok());
  finish_profile_writes();
  EXPECT_EQ(folder.read("a.json"), "newer");

  // Queued writes keep their order.
  for (int i = 0; i < 5; ++i) write_profile_file_later(folder.path(), "b.json", slow_text(std::to_string(i)));
  finish_profile_writes();
  EXPECT_EQ(folder.read("b.json"), "4");
}

TEST(ProfileWriter, ATextThatCannotBeBuiltLeavesTheFile) {
  TempFolder folder;
  ASSERT_TRUE(write_profile_file(folder.path(), "c.json", "kept").ok());
  write_profile_file_later(folder.path(), "c.json", []() -> Result<std::string> { return make_error("no text"); });
  finish_profile_writes();
  EXPECT_EQ(folder.read("c.json"), "kept");
  EXPECT_FALSE(folder.exists("c.tmp"));
}

TEST(ProfileWriter, ListsWrittenSoonAreCopiesOfTheMomentOfTheCall) {
  TempFolder folder;
  Store store;
  store.folder = folder.path();
  store.history = {{"https://a.example/", "A", 10, 1}};
  store.unsaved_history_changes = 3;
  store_write_history_soon(store);
  EXPECT_EQ(store.unsaved_history_changes, 0u);
  // Changed after the call: the file holds the list as it was.
  store.history.push_back({"https://b.example/", "B", 5, 1});
  Store loaded = store_load(folder.path());
  EXPECT_EQ(loaded.history, (std::vector<Visit>{{"https://a.example/", "A", 10, 1}}));
}

TEST(ProfileWriter, ARefusedFileIsKeptBeforeTheQueuedOverwrite) {
  TempFolder folder;
  folder.write("bookmarks.json", "not json");
  Store store = store_load(folder.path());
  ASSERT_TRUE(store.bookmarks_rejected);
  store.bookmarks = {{"https://a.example/", "A", 1}};
  write_bookmarks_file_soon(store);
  finish_profile_writes();
  EXPECT_EQ(folder.read("bookmarks.bad"), "not json");
  EXPECT_EQ(store_load(folder.path()).bookmarks, store.bookmarks);
}

}  // namespace
}  // namespace kv
