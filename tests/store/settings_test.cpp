// Settings: the normaliser rule by rule, the silent fallbacks of the start-up read and the exact
// bytes of settings.json.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "store/settings.h"
#include "../support/file_size_limit.h"
#include "../support/stderr_capture.h"
#include "../support/temp_folder.h"

namespace kv {
namespace {

using testing::TempFolder;

// Settings are followed through three stages: normalising a record in memory, loading one from
// text on disk and saving it again. Expected records are made by applying a small function to
// settings_default(), so a case names only the members that differ. A load reads the text and then
// normalises the record; a missing or refused file gives the defaults, and the flag is raised only
// when reading failed. A later save given that flag keeps the refused bytes as settings.bad. The
// text below is the whole file for the defaults, against which the save tests compare.
constexpr char kDefaultFile[] =
    "{\n"
    "  \"onboarded\": false,\n"
    "  \"theme\": \"dark\",\n"
    "  \"accent\": \"korvel\",\n"
    "  \"ui_lang\": \"\",\n"
    "  \"content_lang\": \"\",\n"
    "  \"region\": \"wt-wt\",\n"
    "  \"safe_search\": \"moderate\",\n"
    "  \"homepage\": \"\",\n"
    "  \"bookmarks_bar\": true,\n"
    "  \"restore_session\": true,\n"
    "  \"clear_on_exit\": false,\n"
    "  \"https_upgrade\": true,\n"
    "  \"suggestions\": true,\n"
    "  \"favicons\": true,\n"
    "  \"default_zoom\": 1.0,\n"
    "  \"auto_update\": true\n"
    "}";

// An empty expect function means that the bad value is replaced by the member's default. The
// homepage is the exception: it is repaired by trimming and cutting, so its cases expect a
// shortened text and not the default.
TEST(Settings, NormalisesEachMemberOnItsOwn) {
  struct Case {
    const char* why;
    std::function<void(Settings&)> set;
    std::function<void(Settings&)> expect;  // applied to the defaults to give the expected record
  } cases[] = {
      {"theme kept", [](Settings& s) { s.theme = "light"; }, [](Settings& s) { s.theme = "light"; }},
      {"theme compared case-sensitively", [](Settings& s) { s.theme = "Light"; }, [](Settings&) {}},
      {"theme system kept", [](Settings& s) { s.theme = "system"; }, [](Settings& s) { s.theme = "system"; }},
      {"safe search kept", [](Settings& s) { s.safe_search = "strict"; }, [](Settings& s) { s.safe_search = "strict"; }},
      {"safe search unknown", [](Settings& s) { s.safe_search = "none"; }, [](Settings&) {}},
      {"accent kept", [](Settings& s) { s.accent = "emerald"; }, [](Settings& s) { s.accent = "emerald"; }},
      {"accent outside the list", [](Settings& s) { s.accent = "teal"; }, [](Settings&) {}},
      {"region two letters, hyphen, two letters", [](Settings& s) { s.region = "de-de"; },
       [](Settings& s) { s.region = "de-de"; }},
      {"region with a space", [](Settings& s) { s.region = "de de"; }, [](Settings&) {}},
      {"region of 16 characters kept", [](Settings& s) { s.region = std::string(16, 'a'); },
       [](Settings& s) { s.region = std::string(16, 'a'); }},
      {"region of 17 characters", [](Settings& s) { s.region = std::string(17, 'a'); }, [](Settings&) {}},
      {"empty region", [](Settings& s) { s.region = ""; }, [](Settings&) {}},
      {"ui language kept", [](Settings& s) { s.ui_lang = "pt_BR"; }, [](Settings& s) { s.ui_lang = "pt_BR"; }},
      {"ui language with a full stop", [](Settings& s) { s.ui_lang = "en.US"; }, [](Settings&) {}},
      {"ui language of 17 characters", [](Settings& s) { s.ui_lang = std::string(17, 'x'); }, [](Settings&) {}},
      {"content language non-ASCII letter", [](Settings& s) { s.content_lang = "\xC3\xA9s"; }, [](Settings&) {}},
      {"content language kept", [](Settings& s) { s.content_lang = "fr-CA"; },
       [](Settings& s) { s.content_lang = "fr-CA"; }},
      {"zoom at both bounds", [](Settings& s) { s.default_zoom = 3.0; }, [](Settings& s) { s.default_zoom = 3.0; }},
      {"zoom lower bound", [](Settings& s) { s.default_zoom = 0.5; }, [](Settings& s) { s.default_zoom = 0.5; }},
      {"zoom just above", [](Settings& s) { s.default_zoom = 3.0000001; }, [](Settings&) {}},
      {"zoom below", [](Settings& s) { s.default_zoom = 0.49; }, [](Settings&) {}},
      {"zoom NaN", [](Settings& s) { s.default_zoom = std::nan(""); }, [](Settings&) {}},
      {"zoom infinite", [](Settings& s) { s.default_zoom = std::numeric_limits<double>::infinity(); },
       [](Settings&) {}},
      {"homepage trimmed of ASCII spaces", [](Settings& s) { s.homepage = "  https://a.example/ \t\n"; },
       [](Settings& s) { s.homepage = "https://a.example/"; }},
      {"homepage trimmed of Unicode white space (NBSP, ideographic space, next line)",
       [](Settings& s) { s.homepage = "\xC2\xA0\xE3\x80\x80x\xC2\x85"; }, [](Settings& s) { s.homepage = "x"; }},
      {"homepage inner white space kept", [](Settings& s) { s.homepage = "a b"; },
       [](Settings& s) { s.homepage = "a b"; }},
      {"homepage cut to 2,048 characters", [](Settings& s) { s.homepage = std::string(3000, 'h'); },
       [](Settings& s) { s.homepage = std::string(2048, 'h'); }},
      {"homepage cut by characters, never splitting one",
       [](Settings& s) {
         // Each piece is one character of two bytes, so the input has 2,100 characters in 4,200
         // bytes. The expected 2,048 characters take 4,096 bytes; a limit counted in bytes would
         // keep only 1,024 of them.
         s.homepage.clear();
         for (int i = 0; i < 2100; ++i) s.homepage += "\xC3\xA9";
       },
       [](Settings& s) {
         s.homepage.clear();
         for (int i = 0; i < 2048; ++i) s.homepage += "\xC3\xA9";
       }},
      // Regression: the cut left white space at the end, so a second pass changed the record.
      {"homepage trimmed again after the cut",
       [](Settings& s) { s.homepage = std::string(2046, 'h') + "   tail"; },
       [](Settings& s) { s.homepage = std::string(2046, 'h'); }},
      {"booleans untouched", [](Settings& s) { s.onboarded = true; s.auto_update = false; },
       [](Settings& s) { s.onboarded = true; s.auto_update = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Input and expected record start from the same defaults, so the comparison also catches a
    // rule that changes a member it should not touch.
    Settings input = settings_default();
    c.set(input);
    Settings expected = settings_default();
    c.expect(expected);
    normalize_settings(input);
    // NaN compares unequal even to itself, so the NaN case can only match once the zoom has been
    // replaced.
    EXPECT_EQ(input, expected);
    // A second pass must find nothing left to do. In the case with the tail, 2,046 letters, three
    // spaces and four letters make 2,053 characters; the cut to 2,048 leaves two spaces at the
    // end, which have to go in the same pass or this one would shorten the text again.
    Settings twice = input;
    normalize_settings(twice);
    EXPECT_EQ(twice, input) << "normalising twice changed the record";
  }
}

// There are two degrees of failure. A value of the right type that breaks a rule, such as the
// theme "Light", loses only itself, while a wrong type, a repeated key or broken JSON discards the
// whole file, valid members included. A positional array may stop early, leaving the remaining
// members at their defaults, but may not run past sixteen.
TEST(Settings, LoadFallsBackToDefaultsSilently) {
  struct Case {
    const char* why;
    std::string text;
    std::function<void(Settings&)> expect;  // applied to the defaults
  } cases[] = {
      {"only a theme", R"({"theme": "light"})", [](Settings& s) { s.theme = "light"; }},
      {"unknown key with an array value skipped", R"({"extra": [1, {"a": 2}], "accent": "rose"})",
       [](Settings& s) { s.accent = "rose"; }},
      {"integer zoom", R"({"default_zoom": 3})", [](Settings& s) { s.default_zoom = 3.0; }},
      {"zoom out of range normalised", R"({"default_zoom": 3.0000001})", [](Settings&) {}},
      {"capitalised theme normalised", R"({"theme": "Light"})", [](Settings&) {}},
      {"positional form, two members", R"([true, "light"])",
       [](Settings& s) { s.onboarded = true; s.theme = "light"; }},
      {"positional form, all sixteen",
       R"([true,"system","cyan","de","fr","de-de","off","https://h.example",false,false,true,false,false,false,2.5,false])",
       [](Settings& s) {
         // The values stand in the same order as in the array above. Each one differs from its
         // default, so a position that was skipped would show up in the comparison.
         s = Settings{true, "system", "cyan", "de", "fr", "de-de", "off", "https://h.example",
                      false, false, true, false, false, false, 2.5, false};
       }},
      {"empty positional form", "[]", [](Settings&) {}},
      {"positional form of seventeen", "[false,\"dark\",\"korvel\",\"\",\"\",\"wt-wt\",\"moderate\",\"\","
                                       "true,true,false,true,true,true,1.0,true,true]",
       [](Settings&) {}},
      {"wrong type drops valid members too", R"({"accent": "rose", "theme": 5})", [](Settings&) {}},
      {"boolean given a string", R"({"onboarded": "true"})", [](Settings&) {}},
      {"zoom given a string", R"({"default_zoom": "2"})", [](Settings&) {}},
      {"zoom given null", R"({"default_zoom": null})", [](Settings&) {}},
      {"key written twice with equal values", R"({"theme": "light", "theme": "light"})", [](Settings&) {}},
      {"key repeated through an escape", R"({"theme": "light", "th\u0065me": "light"})", [](Settings&) {}},
      {"leading byte-order mark", "\xEF\xBB\xBF{\"theme\": \"light\"}", [](Settings&) {}},
      {"NUL byte", std::string("{\"theme\": \"light\"}\0", 19), [](Settings&) {}},
      {"trailing characters", R"({"theme": "light"} x)", [](Settings&) {}},
      {"invalid UTF-8", "{\"homepage\": \"\xFF\"}", [](Settings&) {}},
      {"top-level number", "1", [](Settings&) {}},
      {"not JSON", "theme=light", [](Settings&) {}},
      {"empty file", "", [](Settings&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder folder;
    // The text is written as bytes with its full length. The NUL case passes the length 19, which
    // is 18 characters of JSON and the NUL, because a string built from a bare literal would end
    // before the NUL and the file would be valid.
    folder.write("settings.json", c.text);
    Settings expected = settings_default();
    c.expect(expected);
    bool rejected = false;
    EXPECT_EQ(load_settings(folder.path(), &rejected), expected);
    EXPECT_EQ(folder.read("settings.json"), c.text) << "the read must never write";
    EXPECT_FALSE(folder.exists("settings.bad")) << "the read must never write";
    // Only a file that failed to read is kept at the next save; one normalised is not.
    EXPECT_EQ(rejected, !read_settings_json(c.text).ok());
  }
}

TEST(Settings, MissingFileOrFolderGivesDefaults) {
  TempFolder folder;
  Settings loaded = load_settings(folder.path());
  EXPECT_EQ(loaded, settings_default());
  // These three literals pin the defaults themselves; the comparison above would pass whatever
  // settings_default() returned.
  EXPECT_EQ(loaded.accent, "korvel");
  EXPECT_EQ(loaded.region, "wt-wt");
  EXPECT_EQ(loaded.default_zoom, 1.0);
  // Here the folder itself is absent, which must count as a missing file and not as an error.
  EXPECT_EQ(load_settings(folder.file("absent/deeper")), settings_default());
  EXPECT_FALSE(folder.exists("settings.json"));
}

TEST(Settings, DefaultFileIsByteExact) {
  TempFolder folder;
  save_settings_file(folder.path(), settings_default());
  std::string text = folder.read("settings.json");
  EXPECT_EQ(text, kDefaultFile);
  // The lines are the opening brace, one for each of the sixteen members and the closing brace.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);  // eighteen lines, none after the brace
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary file stays";

  // Only an unnormalised record can hold a zoom that is not finite; it is written as null.
  Settings odd = settings_default();
  // JSON has no notation for infinity. The record goes straight to settings_json, since
  // normalize_settings would put the default zoom back first.
  odd.default_zoom = std::numeric_limits<double>::infinity();
  EXPECT_NE(settings_json(odd).find("\"default_zoom\": null,\n"), std::string::npos);
}

TEST(Settings, SaveAndLoadRoundTrip) {
  TempFolder folder;
  Settings s = settings_default();
  s.theme = "light";
  // The address holds a quote, a backslash and a two-byte character, so both the escaping on the
  // way out and the unescaping on the way in are needed to get it back unchanged.
  s.homepage = "https://h.example/\"q\"\\\xC3\xA9";
  // 1.25 is exact in binary, so the written digits and the value read back can be compared without
  // a tolerance.
  s.default_zoom = 1.25;
  s.ui_lang = "de";
  // Neither level of this path exists yet; the save has to create both.
  save_settings_file(folder.file("nested/roaming"), s);
  EXPECT_EQ(load_settings(folder.file("nested/roaming")), s);
  EXPECT_NE(folder.read("nested/roaming/settings.json").find("\"default_zoom\": 1.25,\n"), std::string::npos);
}

TEST(Settings, FailedSaveKeepsThePreviousFile) {
  TempFolder folder;
  // The old text is valid but differs from what the save would write, so a replaced or truncated
  // file cannot pass for the old one.
  folder.write("settings.json", "{\"theme\": \"light\"}");
  testing::StderrCapture captured;
  {
    // The limit ends with this block, before the message and the old file are examined.
    testing::FileSizeLimit full_disk;
    save_settings_file(folder.path(), settings_default());
  }
  EXPECT_EQ(captured.take(),
            "Korvel Browser: cannot save " + folder.file("settings.json") + ": File too large\n");
  EXPECT_EQ(folder.read("settings.json"), "{\"theme\": \"light\"}");
}

// Regression: one damaged byte in settings.json lost every setting at the first save.
TEST(Settings, RejectedFileIsKeptAsBadAtTheFirstSave) {
  TempFolder folder;
  // Only the closing brace is missing. Both members are complete, yet the load returns plain
  // defaults, as the saved file shows further down.
  const std::string damaged = "{\"theme\": \"light\", \"homepage\": \"https://h.example/\"";
  folder.write("settings.json", damaged);
  bool rejected = false;
  Settings settings = load_settings(folder.path(), &rejected);
  // The rest of the test depends on a raised flag, so it stops here if the flag is down.
  ASSERT_TRUE(rejected);
  EXPECT_FALSE(folder.exists("settings.bad")) << "loading writes nothing";
  // The flag is passed by address because the save both reads and changes it: raised, it asks for
  // the old bytes to be kept; lowered afterwards, it stops the next save from doing so again.
  save_settings_file(folder.path(), settings, &rejected);
  EXPECT_FALSE(rejected);
  EXPECT_EQ(folder.read("settings.bad"), damaged);
  EXPECT_EQ(folder.read("settings.json"), kDefaultFile);
  // Later saves leave the kept copy alone; the wipe removes it.
  settings.theme = "light";
  // By now settings.json holds the default text. If the flag were still raised, this save would
  // put that text over the damaged bytes in settings.bad.
  save_settings_file(folder.path(), settings, &rejected);
  EXPECT_EQ(folder.read("settings.bad"), damaged);
  remove_rejected_settings_copy(folder.path());
  EXPECT_FALSE(folder.exists("settings.bad"));
  EXPECT_TRUE(folder.exists("settings.json"));
  // A missing or valid file is never kept.
  TempFolder fresh;
  // Two loads follow, the first with no file and the second with the file just saved. Neither may
  // raise the flag, so neither save has anything to keep.
  load_settings(fresh.path(), &rejected);
  EXPECT_FALSE(rejected);
  save_settings_file(fresh.path(), settings, &rejected);
  load_settings(fresh.path(), &rejected);
  EXPECT_FALSE(rejected);
  save_settings_file(fresh.path(), settings, &rejected);
  EXPECT_FALSE(fresh.exists("settings.bad"));
}

// The result is the member's position in the order of the file, counted from 0, and 16, one past
// the last position, means no match. Prefixes, another case and a trailing space all count as no
// match.
TEST(Settings, MatchSettingsFieldIsExact) {
  struct Case {
    const char* key;
    std::size_t number;
  } cases[] = {{"onboarded", 0}, {"theme", 1}, {"homepage", 7}, {"default_zoom", 14}, {"auto_update", 15},
               {"Theme", 16},    {"", 16},     {"t", 16},        {"theme ", 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(match_settings_field(c.key), c.number);
  }
}

}  // namespace
}  // namespace kv
