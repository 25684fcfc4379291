// The background-worker wrapper: what is wrapped, the wrapper's text, a second load writing
// nothing, and the worker path read back from an earlier wrapper.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "../support/temp_folder.h"
#include "../support/unprivileged.h"
#include "extensions/profile/background_wrapper.h"
#include "extensions/profile/extension_scripts.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;

TEST(BackgroundWrapper, ParseImportScripts) {
  struct Case {
    std::string text;
    std::optional<std::string> path;
  } cases[] = {
      {"prelude\nimportScripts(\"bg.js\");\n", "bg.js"},
      {"importScripts(\"a.js\");\nimportScripts(\"b\\\"q.js\");;  \n", "b\"q.js"},
      {"importScripts(\"x.js\" \t)\r\n", "x.js"},
      {"importScripts(\"x.js\"))));", "x.js"},
      {"importScripts(bg)", std::nullopt},
      {"importScripts( \"x.js\")", std::nullopt},
      {"importScripts(\"a.js\", \"b.js\")", std::nullopt},
      {"importScripts(\"x.js\");\nconsole.log(1);", std::nullopt},
      {"no call here", std::nullopt},
      // A worker path may name the call itself; the call that starts the line is the wrapper's.
      {"prelude\nimportScripts(\"importScripts(w.js\");\n", "importScripts(w.js"},
      {background_wrapper_text("importScripts(\"x\");\nimportScripts(y"), "importScripts(\"x\");\nimportScripts(y"},
      {"prelude importScripts(\"x.js\");", "x.js"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_import_scripts(c.text), c.path) << c.text;
}

class WrapTest : public ::testing::Test {
 protected:
  void manifest(const std::string& text) { folder_.write("manifest.json", text); }
  nlohmann::json manifest_json() const { return nlohmann::json::parse(folder_.read("manifest.json")); }
  std::string wrapper() const { return folder_.read(std::string(kBackgroundWrapperName)); }

  TempFolder folder_;
};

TEST_F(WrapTest, AWorkerIsWrappedOnceAndKeepsItsOwnPath) {
  // The accented name is there to show that text outside ASCII survives the manifest being parsed
  // and written again.
  manifest(R"({"version":"1","background":{"service_worker":"js/bg.js"},"name":"é"})");
  EXPECT_EQ(wrap_background_worker(folder_.path()), WrapOutcome::kWritten);
  const std::string text = wrapper();
  EXPECT_TRUE(text.starts_with(background_worker_prelude()));
  // From here on the worker's own path is held by this last line, because the manifest names the
  // wrapper instead. A later load has to read it back from here.
  EXPECT_TRUE(text.ends_with("\nimportScripts(\"js/bg.js\");\n"));
  EXPECT_EQ(manifest_json()["background"]["service_worker"], "korvel-background.js");
  EXPECT_EQ(manifest_json()["name"], "é");
  EXPECT_NE(folder_.read("manifest.json").find("\n  \"background\": {"), std::string::npos) << "2-space pretty JSON";

  // Taken after the first wrap, so that the comparison below shows whether the second call touched
  // the manifest at all, even with identical bytes.
  const auto written = fs::last_write_time(folder_.file("manifest.json"));
  EXPECT_EQ(wrap_background_worker(folder_.path()), WrapOutcome::kUnchanged);
  EXPECT_EQ(wrapper(), text) << "byte for byte";
  EXPECT_EQ(fs::last_write_time(folder_.file("manifest.json")), written) << "nothing rewritten";
  // The temporary name beside the manifest must not remain after a write that succeeded.
  EXPECT_FALSE(fs::exists(folder_.file("manifest.json.kvtmp")));
}

TEST_F(WrapTest, NothingToWrapLeavesTheFolderUnchanged) {
  const std::string cases[] = {
      R"({"version":"1","background":{"service_worker":"bg.js","type":"module"}})",
      R"({"version":"1"})",
      R"({"version":"1","background":{"service_worker":"../bg.js"}})",
      R"({"version":"1","background":{"service_worker":"https://x.test/bg.js"}})",
      R"({"version":"1","background":{"service_worker":""}})",
      R"({"version":"1","background":{"scripts":["a.js"]}})",
      R"({"version":"1","background":"bg.js"})",
      R"(not json)",
      // Read strictly: a repeated member (read last-wins before, first-wins by the manifest
      // reader) or nesting past the reader's depth refuses the manifest.
      R"({"version":"1","background":{"service_worker":"a.js","service_worker":"b.js"}})",
      R"({"version":"1","version":"2","background":{"service_worker":"bg.js"}})",
      R"({"version":"1","background":{"service_worker":"bg.js"},"deep":)" + std::string(600, '[') +
          std::string(600, ']') + "}",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    manifest(text);
    EXPECT_EQ(wrap_background_worker(folder_.path()), WrapOutcome::kNotWrapped);
    EXPECT_EQ(folder_.read("manifest.json"), text);
    EXPECT_FALSE(folder_.exists(std::string(kBackgroundWrapperName)));
  }
}

// The manifest already names the wrapper, so the worker's path could come from the wrapper's call
// alone. That call passes a variable, which yields no path, and the manifest must then stay as it
// is.
TEST_F(WrapTest, AWrapperWithoutAStringCallLeavesTheManifestUnchanged) {
  const std::string text = R"({"version":"1","background":{"service_worker":"korvel-background.js"}})";
  manifest(text);
  folder_.write(std::string(kBackgroundWrapperName), "importScripts(bg);\n");
  EXPECT_EQ(wrap_background_worker(folder_.path()), WrapOutcome::kNotWrapped);
  EXPECT_EQ(folder_.read("manifest.json"), text);
}

TEST_F(WrapTest, AnOldWrapperIsRefreshedWithTheSamePath) {
  manifest(R"({"background":{"service_worker":"korvel-background.js"},"version":"1"})");
  folder_.write(std::string(kBackgroundWrapperName), "old prelude\nimportScripts(\"own.js\");\n");
  EXPECT_EQ(wrap_background_worker(folder_.path()), WrapOutcome::kWritten);
  // The prelude is replaced by the current one while own.js, found in the old wrapper's last call,
  // is carried over.
  EXPECT_EQ(wrapper(), background_wrapper_text("own.js"));
}

// Regression: the manifest was rewritten in place with errors ignored, so a failed write left a
// truncated manifest.json and the extension vanished from the list.
TEST_F(WrapTest, AFailedWriteKeepsTheOldFiles) {
  const std::string text = R"({"version":"1","background":{"service_worker":"bg.js"}})";
  manifest(text);
  // Root writes into read-only folders: the failure is made as an ordinary user.
  EXPECT_TRUE(run_unprivileged(folder_.path(), [&] {
    fs::permissions(folder_.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(wrap_background_worker(folder_.path()), WrapOutcome::kWriteFailed);
    fs::permissions(folder_.path(), fs::perms::owner_all);
  }));
  EXPECT_EQ(folder_.read("manifest.json"), text);
}

}  // namespace
}  // namespace kv::testing
