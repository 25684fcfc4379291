// The command line: the data-folder override, the flags, start-up addresses and the folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../fake_browser.h"
#include "main/app/command_line.h"
#include "main/app/data_folders.h"

namespace kv::testing {
namespace {

using Args = std::vector<std::string>;

// Argument lists go through the command-line functions, mostly as tables of cases, and the results
// are compared: the data-folder override, the exact flags, the start-up addresses, and the two
// data folders chosen from them. The address tests need real files, since an argument that names
// an existing file becomes a file address. The last test starts a whole fake browser to show that
// settings and session are read from one folder.
TEST(CommandLine, ProfileOverride) {
  struct Case {
    const char* name;
    Args args;
    // No value means no override. That differs from an empty string, which "--profile=" gives and
    // which counts as a folder.
    std::optional<std::string> expect;
  };
  const Case cases[] = {
      {"joined form", {"--profile=/data/p"}, "/data/p"},
      {"separate form gives the same folder", {"--profile", "/data/p"}, "/data/p"},
      {"the first of two wins", {"--profile=/first", "--profile", "/second"}, "/first"},
      {"the next argument whatever it is", {"--profile", "--smoke-test"}, "--smoke-test"},
      {"last argument: no override", {"https://a.test/", "--profile"}, std::nullopt},
      {"empty rest is an empty folder", {"--profile="}, ""},
      {"relative stays relative", {"--profile=rel/dir"}, "rel/dir"},
      {"no such argument", {"--profiles=/x", "-profile=/y"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(init_profile_override(c.args), c.expect);
  }
}

// The whole argument must match, case included; an added value, other capitals or a single dash
// make it a different argument.
TEST(CommandLine, FlagsMatchExactly) {
  EXPECT_TRUE(has_smoke_test_flag({"a", "--smoke-test"}));
  EXPECT_FALSE(has_smoke_test_flag({"--smoke-test=1", "--Smoke-Test", "-smoke-test"}));
  EXPECT_TRUE(has_after_restart_flag({"--after-restart"}));
  EXPECT_FALSE(has_after_restart_flag({"--after-restart=yes"}));
}

TEST(CommandLine, ArgumentToAddress) {
  TempFolder folder;
  const std::string spaced = folder.path() + "/my file.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before any
  // lookup.
  std::ofstream(spaced) << "x";
  const std::string link = folder.path() + "/link";
  std::filesystem::create_symlink(spaced, link);
  std::filesystem::create_symlink(folder.path() + "/missing", folder.path() + "/dangling");
  const std::string url_8192 = "https://a.test/" + std::string(8192 - 15, 'a');
  const std::string file_url = "file://" + folder.path() + "/my%20file.txt";

  struct Case {
    const char* name;
    std::string arg;
    std::optional<std::string> expect;
  };
  const Case cases[] = {
      {"https with an upper-case host is normalised", "HTTPS://EXAMPLE.COM", "https://example.com/"},
      {"upper-case scheme qualifies", "HTTP://a.test/x", "http://a.test/x"},
      {"file address", "file:///etc/hosts", "file:///etc/hosts"},
      {"surrounding Unicode blanks are trimmed", "\u00A0 https://a.test/ \u3000", "https://a.test/"},
      {"blanks only", "  \t ", std::nullopt},
      {"bare host that is no file", "example.com", std::nullopt},
      {"mailto", "mailto:a@b.test", std::nullopt},
      {"about", "about:blank", std::nullopt},
      {"existing file becomes its file address, space encoded", spaced, file_url},
      {"a link resolves to its target", link, file_url},
      {"a dangling link names nothing", folder.path() + "/dangling", std::nullopt},
      {"an existing folder", folder.path(), "file://" + folder.path()},
      {"8192 bytes are accepted", url_8192, url_8192},
      {"8193 bytes are refused even as a valid address", url_8192 + "a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(command_line_arg_to_url(c.arg), c.expect);
  }
}

TEST(CommandLine, StartupAddressesInOrder) {
  TempFolder folder;
  std::ofstream(folder.path() + "/page.html") << "<p>";
  const auto cwd = std::filesystem::current_path();
  // "page.html" is relative and is only found from this folder. The change affects the whole
  // process, so the old folder is set again before anything is checked.
  std::filesystem::current_path(folder.path());
  // "profile-folder" belongs to --profile and is not taken as an address. "--" is skipped like an
  // option and does not end the options: "--unknown" after it is skipped too.
  const Args args = {"page.html", "--smoke-test", "--profile", "profile-folder", "https://EXAMPLE.org", "   ",
                     "--", "--unknown", "https://a.test/", "https://a.test/"};
  const auto urls = collect_startup_urls(args);
  std::filesystem::current_path(cwd);
  // The temporary folder may itself lie behind a link, and file addresses carry the resolved path,
  // so the expected text must be resolved as well.
  const std::string canonical = std::filesystem::canonical(folder.path()).string();
  EXPECT_EQ(urls, (std::vector<std::string>{"file://" + canonical + "/page.html", "https://example.org/",
                                            "https://a.test/", "https://a.test/"}))
      << "the folder after --profile and the options are skipped; duplicates stay";
  // The restart flag drops the addresses even when they stand before it.
  EXPECT_TRUE(collect_startup_urls({"https://a.test/", "--after-restart"}).empty());
}

TEST(DataFolders, OverrideXdgAndFallback) {
  struct Case {
    const char* name;
    Args args;
    // No value means the system knows no such folder. Each of the two falls back by itself: in the
    // last row the local one is not valid text and goes to the temporary folder, while "/r/" is
    // kept and gets no doubled slash.
    std::optional<std::string> local, roaming;
    std::string expect_local, expect_roaming;
  };
  const Case cases[] = {
      {"XDG homes", {}, "/home/u/.local/share", "/home/u/.config", "/home/u/.local/share/Korvel Browser",
       "/home/u/.config/Korvel Browser"},
      {"--profile for both", {"--profile", "/p"}, "/l", "/r", "/p", "/p"},
      {"empty --profile: bare file names", {"--profile="}, "/l", "/r", "", ""},
      {"no known folders: the temporary folder", {}, std::nullopt, std::nullopt, "/tmp/x/Korvel Browser",
       "/tmp/x/Korvel Browser"},
      {"a folder name that is not text falls back", {}, std::string("/home/\xff"), "/r/", "/tmp/x/Korvel Browser",
       "/r/Korvel Browser"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::fake::FakeSystem system;
    system.arguments = c.args;
    system.local_data = c.local;
    system.roaming_data = c.roaming;
    system.temp = "/tmp/x";
    // An override is used exactly as given for both folders; "Korvel Browser" is added only to the
    // system's folders and the temporary one.
    EXPECT_EQ(local_data_folder(system), c.expect_local);
    EXPECT_EQ(roaming_data_folder(system), c.expect_roaming);
  }
}

TEST(DataFolders, SettingsAndSessionShareTheOverrideFolder) {
  FakeBrowser browser;
  Settings settings;
  // Restoring must be on for the saved tab to open, which is how the test sees that the session
  // was found.
  settings.restore_session = true;
  settings.default_zoom = 1.25;
  browser.write_settings(settings);
  browser.write_session({"https://a.test/"}, 0);
  // Start-up reads both files, so they have to be written before this call.
  AppState& state = browser.started();
  EXPECT_EQ(state.settings.default_zoom, 1.25);
  EXPECT_EQ(browser.tab_urls(), std::vector<std::string>{"https://a.test/"});
  EXPECT_EQ(browser.view(0).zoom(), 1.25) << "new tabs take the default zoom";
}

}  // namespace
}  // namespace kv::testing
