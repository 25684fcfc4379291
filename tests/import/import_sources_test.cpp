// Discovery of other browsers' profiles in a fake home folder.
#include "import/import_sources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/temp_folder.h"
#include "import_fixtures.h"

namespace kv::import {
namespace {

using kv::testing::write_file;

// The tests build a fake home in a temporary folder, fill it with the files other browsers would
// leave there, and compare the list from find_import_sources with what was written. The fixture's
// helpers derive each path from that folder, so files must be written before folders() is
// searched. Three tests skip the disk and the fixture: they hand text straight to the profile-name
// and profiles.ini parsers, or set environment variables and read back the folders chosen from
// them.
class ImportSourcesTest : public ::testing::Test {
 protected:
  ImportFolders folders() const { return {home.path(), home.path() + "/.config"}; }
  std::string config(const std::string& rest) const { return home.path() + "/.config/" + rest; }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const ImportSource& source : find_import_sources(folders())) out.push_back(source.id);
    return out;
  }

  kv::testing::TempFolder home;
};

TEST_F(ImportSourcesTest, NoBrowserGivesNoSource) {
  EXPECT_TRUE(find_import_sources(folders()).empty());
  // Folders left at their defaults name no home at all; the search must then come back empty as
  // well.
  EXPECT_TRUE(find_import_sources(ImportFolders{}).empty());
}

TEST_F(ImportSourcesTest, ChromiumProfileFoldersInByteOrderWithTheirFiles) {
  std::string chrome = config("google-chrome");
  // The content "x" is no real database, so a profile is found by the file being there, not by
  // reading it. The guest and system folders hold a History too and must still be left out.
  for (const char* name : {"Default", "Profile 1", "Profile 10", "Profile 2", "Guest Profile", "System Profile"}) {
    write_file(chrome + "/" + name + "/History", "x");
  }
  write_file(chrome + "/Profile 3/Bookmarks", "{}");   // bookmarks only
  std::filesystem::create_directories(chrome + "/Profile 4");  // neither file: no source
  write_file(chrome + "/profile 5/History", "x");  // the capital P is required
  // The name fits the profile pattern, but only a folder may become a source.
  write_file(chrome + "/Profile 6", "a file, not a folder");

  std::vector<ImportSource> sources = find_import_sources(folders());
  // Four of the folders with a History count, plus Profile 3 with its Bookmarks. This is an ASSERT
  // because the loop below indexes the list.
  ASSERT_EQ(sources.size(), 5u);
  // Byte order, not number order: "Profile 10" comes before "Profile 2" because '1' sorts before
  // '2' at the ninth character.
  const char* expected[] = {"Default", "Profile 1", "Profile 10", "Profile 2", "Profile 3"};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i]);
    // The id starts with the engine, not the browser's name; the folder path after it keeps
    // profiles of different browsers apart.
    EXPECT_EQ(sources[i].id, "Chromium:" + chrome + "/" + expected[i]);
    EXPECT_EQ(sources[i].browser, "Google Chrome");
    EXPECT_EQ(sources[i].profile, expected[i]);  // no Local State: the folder name
    EXPECT_EQ(sources[i].path, chrome + "/" + expected[i]);
    EXPECT_EQ(sources[i].engine, BrowserEngine::Chromium);
  }
  // Index 0 is Default, which has only a History file. That one file turns on both history and
  // downloads, while index 4, Profile 3, has only Bookmarks and shows the reverse.
  EXPECT_FALSE(sources[0].bookmarks);
  EXPECT_TRUE(sources[0].history);
  EXPECT_TRUE(sources[0].downloads);
  EXPECT_TRUE(sources[4].bookmarks);
  EXPECT_FALSE(sources[4].history);
  EXPECT_FALSE(sources[4].downloads);
}

TEST_F(ImportSourcesTest, BrowsersInTheirFixedOrderThenFirefox) {
  // Written in reverse so that the order comes from the table, not the disk.
  write_file(home.path() + "/.mozilla/firefox/profiles.ini", "[Profile0]\nName=default\nPath=p0\n");
  // The profiles.ini entry alone gives no source; the folder it names must also hold
  // places.sqlite.
  write_file(home.path() + "/.mozilla/firefox/p0/places.sqlite", "x");
  // Opera's data lies directly in its folder here, without a Default folder between, unlike the
  // browsers in the loop below.
  write_file(config("opera/History"), "x");
  for (const char* folder : {"chromium", "vivaldi", "BraveSoftware/Brave-Browser", "microsoft-edge", "google-chrome"}) {
    write_file(config(folder) + "/Default/History", "x");
  }
  std::vector<ImportSource> sources = find_import_sources(folders());
  std::vector<std::string> browsers;
  for (const ImportSource& source : sources) browsers.push_back(source.browser);
  EXPECT_EQ(browsers, (std::vector<std::string>{"Google Chrome", "Microsoft Edge", "Brave", "Vivaldi",
                                                "Chromium", "Opera", "Firefox"}));
  EXPECT_EQ(sources[6].engine, BrowserEngine::Firefox);
  EXPECT_EQ(sources[6].profile, "default");
  EXPECT_EQ(sources[6].id, "Firefox:" + home.path() + "/.mozilla/firefox/p0");
}

TEST_F(ImportSourcesTest, OperaFolderHoldingItsDataIsTheProfile) {
  write_file(config("opera/Bookmarks"), "{}");
  // If the search went on below a folder already taken as the profile, this file would add a
  // second source or set the history flag; the checks below rule out both.
  write_file(config("opera/Default/History"), "x");  // not searched
  std::vector<ImportSource> sources = find_import_sources(folders());
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].browser, "Opera");
  // The profile is the browser's folder itself, so it has no profile name of its own to show.
  EXPECT_EQ(sources[0].profile, "");
  EXPECT_EQ(sources[0].path, config("opera"));
  EXPECT_TRUE(sources[0].bookmarks);
  EXPECT_FALSE(sources[0].history);
}

TEST_F(ImportSourcesTest, OperaWithoutDataInItsFolderIsSearchedForProfiles) {
  // This is the same file as in the previous test, but nothing lies beside Default, so now the
  // folders below are searched.
  write_file(config("opera/Default/History"), "x");
  std::vector<ImportSource> sources = find_import_sources(folders());
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].path, config("opera/Default"));
  // Other Chromium browsers never take their folder as the profile.
  write_file(config("chromium/History"), "x");
  // The one source is still opera/Default from above; the History written straight into the
  // chromium folder adds none.
  EXPECT_EQ(find_import_sources(folders()).size(), 1u);
}

TEST_F(ImportSourcesTest, LocalStateNamesProfiles) {
  std::string chromium = config("chromium");
  write_file(chromium + "/Default/History", "x");
  write_file(chromium + "/Profile 1/History", "x");
  write_file(chromium + "/Profile 2/History", "x");
  // At 100 characters the name passes the limit, so only its first 80 are kept, as checked below.
  std::string long_name(100, 'n');
  write_file(chromium + "/Local State",
             R"({"profile":{"info_cache":{"Default":{"name":"Personne"},"Profile 1":{"name":")" + long_name +
                 R"("},"Profile 2":{"name":7}}}})");
  std::vector<ImportSource> sources = find_import_sources(folders());
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].profile, "Personne");
  EXPECT_EQ(sources[1].profile, std::string(80, 'n'));
  EXPECT_EQ(sources[2].profile, "Profile 2");  // a name that is no text: the folder name
}

// A damaged Local State may cost names but must never stop the search: where the map has no entry,
// the profile shows its folder name.
TEST(ChromiumProfileNames, FailuresLeaveTheMapEmptyOrShorter) {
  struct Case {
    const char* why;
    std::string text;
    // Number of names that survive. In the mixed row "a" is a number and "c" has no name, so only
    // "b" is kept and the size is 1.
    size_t size;
  } cases[] = {
      {"not JSON", "{", 0},
      {"no profile member", "{}", 0},
      {"info_cache not an object", R"({"profile":{"info_cache":[1]}})", 0},
      {"entries of other types skipped", R"({"profile":{"info_cache":{"a":1,"b":{"name":"B"},"c":{}}}})", 1},
      {"multi-byte names cut by characters", R"({"profile":{"info_cache":{"a":{"name":"é"}}}})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(chromium_profile_names(c.text).size(), c.size);
  }
}

TEST_F(ImportSourcesTest, FifoNamedLikeAProfileFileIsNoFile) {
  // A FIFO is never opened: its reader would wait for a writer that never comes.
  std::filesystem::create_directories(config("chromium/Default"));
  // Without the FIFO the checks below would prove nothing, so a failed mkfifo ends the test. If
  // the code did open it for reading, the test would hang here rather than fail.
  ASSERT_EQ(::mkfifo(config("chromium/Default/History").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(config("chromium/Local State").c_str(), 0600), 0);
  // One regular file keeps Default a source, so the history flag can be checked on it.
  write_file(config("chromium/Default/Bookmarks"), "{}");
  std::vector<ImportSource> sources = find_import_sources(folders());
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_TRUE(sources[0].bookmarks);
  EXPECT_FALSE(sources[0].history);

  std::filesystem::create_directories(home.path() + "/.mozilla/firefox");
  ASSERT_EQ(::mkfifo((home.path() + "/.mozilla/firefox/profiles.ini").c_str(), 0600), 0);
  // The count stays at the one Chromium source: a FIFO in place of profiles.ini adds no Firefox
  // profile.
  EXPECT_EQ(find_import_sources(folders()).size(), 1u);
}

// Links are followed both for a file inside a profile and for a whole profile folder. The id keeps
// the link's own path, so Profile 9 appears under vivaldi and not under the folder it points to.
TEST_F(ImportSourcesTest, LinkedProfileFilesCount) {
  write_file(home.path() + "/elsewhere/History", "x");
  std::filesystem::create_directories(config("vivaldi/Default"));
  std::filesystem::create_symlink(home.path() + "/elsewhere/History", config("vivaldi/Default/History"));
  std::filesystem::create_directory_symlink(home.path() + "/elsewhere", config("vivaldi/Profile 9"));
  EXPECT_EQ(ids(), (std::vector<std::string>{"Chromium:" + config("vivaldi/Default"),
                                             "Chromium:" + config("vivaldi/Profile 9")}));
}

// Each row gives the parser one text and lists the profiles expected in file order. Paths are
// brought to one form before they are compared: "a", "./a/" and the absolute base + "/a" all
// become /h/.mozilla/firefox/a, so three sections give one profile.
TEST(ProfilesIni, Sections) {
  // Only joined in front of relative paths; the folder need not exist, as the parser works on text
  // alone.
  const std::string base = "/h/.mozilla/firefox";
  struct Case {
    const char* why;
    std::string text;
    std::vector<std::pair<std::string, std::string>> expected;  // name, folder
  } cases[] = {
      {"relative by default", "[Profile0]\nName=a\nPath=x.default\n", {{"a", base + "/x.default"}}},
      {"IsRelative=1", "[Profile0]\nIsRelative=1\nPath=x\n", {{"", base + "/x"}}},
      {"IsRelative=0 takes the path itself", "[Profile0]\nIsRelative=0\nPath=/abs/p\nName=b\n", {{"b", "/abs/p"}}},
      {"any value but 0 is relative", "[Profile0]\nIsRelative=false\nPath=x\n", {{"", base + "/x"}}},
      {"header case and CRLF", "[profile1]\r\n  Name = n  \r\nPath= p \r\n", {{"n", base + "/p"}}},
      {"[General] between profiles touches neither",
       "[Profile0]\nPath=a\n[General]\nName=g\nPath=z\nIsRelative=0\n[Profile1]\nPath=b\n",
       {{"", base + "/a"}, {"", base + "/b"}}},
      {"no path, no profile", "[Profile0]\nName=x\n[Profile1]\nPath=q\n", {{"", base + "/q"}}},
      {"same path once", "[Profile0]\nPath=a\n[Profile1]\nPath=./a/\n[Profile2]\nPath=" + base + "/a\nIsRelative=0\n",
       {{"", base + "/a"}}},
      {"later key wins", "[Profile0]\nPath=a\nPath=b\nName=1\nName=2\n", {{"2", base + "/b"}}},
      {"keys are case-sensitive", "[Profile0]\npath=a\nPATH=b\n", {}},
      {"key lines outside a profile and lines without =", "Path=a\n[Install1]\nPath=b\n[Profile0]\njunk\nPath=c", {{"", base + "/c"}}},
      {"value keeps later = signs", "[Profile0]\nPath=a=b\nName=x=y\n", {{"x=y", base + "/a=b"}}},
      {"names cut at 80 characters", "[Profile0]\nPath=a\nName=" + std::string(90, 'z') + "\n",
       {{std::string(80, 'z'), base + "/a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Results come back through this argument, so a new vector for each row keeps the profiles of
    // one row out of the next.
    std::vector<FirefoxProfile> profiles;
    parse_profiles_ini(c.text, base, profiles);
    std::vector<std::pair<std::string, std::string>> got;
    for (const FirefoxProfile& p : profiles) got.emplace_back(p.name, p.folder);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ImportSourcesTest, FirefoxProfilesFromBothPlacesOnceEach) {
  std::string classic = home.path() + "/.mozilla/firefox";
  std::string xdg = config("mozilla/firefox");
  // Two profiles are listed, but only "a" gets a places.sqlite below, so "gone" must not appear.
  write_file(classic + "/profiles.ini", "[Profile0]\nName=old\nPath=a\n[Profile1]\nName=gone\nPath=b\n");
  write_file(classic + "/a/places.sqlite", "x");
  std::filesystem::create_directories(classic + "/b");  // no places.sqlite: no source
  // "dup" reaches the classic folder's profile by its absolute path. The classic place is read
  // first, so that profile keeps the name "old" and is not listed again.
  write_file(xdg + "/profiles.ini",
             "[Profile0]\nName=new\nPath=n\n[Profile1]\nName=dup\nIsRelative=0\nPath=" + classic + "/a\n");
  write_file(xdg + "/n/places.sqlite", "x");
  std::vector<ImportSource> sources = find_import_sources(folders());
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].profile, "old");
  EXPECT_EQ(sources[0].path, classic + "/a");
  EXPECT_EQ(sources[1].profile, "new");
  EXPECT_EQ(sources[1].path, xdg + "/n");
  // A single places.sqlite turns on all three kinds of data.
  EXPECT_TRUE(sources[1].bookmarks && sources[1].history && sources[1].downloads);
}

TEST_F(ImportSourcesTest, InvalidUtf8FolderNamesShowReplacementCharacters) {
  // The byte 0xFF never occurs in valid UTF-8, yet a Linux folder name may hold it. What is shown
  // needs valid text, while opening the folder needs the exact bytes.
  std::string folder = config("chromium/Profile \xff");
  write_file(folder + "/History", "x");
  std::vector<ImportSource> sources = find_import_sources(folders());
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].path, folder);  // the real path, for reading
  EXPECT_EQ(sources[0].profile, "Profile \xEF\xBF\xBD");
  // The id is cleaned like the name, so here it does not end in the real path and must not be used
  // to open the folder.
  EXPECT_EQ(sources[0].id, "Chromium:" + config("chromium/Profile \xEF\xBF\xBD"));
}

// The environment belongs to the whole process, so the test saves both variables and puts them
// back for the tests that follow.
TEST(ImportFoldersFromEnvironment, XdgConfigHomeOnlyWhenAbsolute) {
  const char* saved_home = std::getenv("HOME");
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  // Copies are needed because the pointers from getenv may no longer be valid once setenv changes
  // the same variable.
  std::string home = saved_home ? saved_home : "";
  std::string config = saved_config ? saved_config : "";
  ::setenv("HOME", "/h", 1);
  ::setenv("XDG_CONFIG_HOME", "/c", 1);
  EXPECT_EQ(import_folders_from_environment().config_home, "/c");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  // A relative value is ignored as if it were unset, and the folder falls back to .config under
  // HOME.
  EXPECT_EQ(import_folders_from_environment().config_home, "/h/.config");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(import_folders_from_environment().config_home, "/h/.config");
  EXPECT_EQ(import_folders_from_environment().home, "/h");
  if (saved_home) ::setenv("HOME", home.c_str(), 1); else ::unsetenv("HOME");
  // No unset branch is needed here: the test has already removed the variable, so one that was
  // missing at the start stays missing.
  if (saved_config) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

}  // namespace
}  // namespace kv::import
