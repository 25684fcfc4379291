// Settings records sent by the pages: a whole record replaces the settings, an invalid one
// changes nothing, and the restart flag, the theme and the pages follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "../fake_browser.h"
#include "main/ui/settings_patch.h"
#include "main/ui/ui_commands.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_state.h"
#include "store/settings.h"

namespace kv {
namespace {

using nlohmann::json;
using platform::Rgba;
using platform::ThemePreference;

class SettingsPatch : public ::testing::Test {
 protected:
  // The order matters. The record is written before the browser starts so that startup can load
  // it, the UI is made ready so that messages are not dropped, and the file is removed last, so a
  // file found later was written by the patch under test.
  AppState& start(const Settings& initial = settings_default()) {
    browser.write_settings(initial);
    AppState& state = browser.started();
    browser.make_ui_ready();
    std::filesystem::remove(settings_file());
    return state;
  }
  std::string settings_file() const { return browser.folder.path() + "/settings.json"; }
  // Binary mode keeps the bytes as they are for an exact comparison. A file that cannot be opened
  // reads as "", so a save that never happened shows up as a mismatch.
  std::string read_settings_file() const {
    std::ifstream in(settings_file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  platform::fake::FakeWindow& window() { return *browser.platform.window(); }
  platform::fake::FakeWebContext& context() { return *browser.platform.web_context(); }

  testing::FakeBrowser browser;
};

// The patch is not merged into the current settings. It names only the theme, so "rose" and the
// onboarded flag set beforehand fall back to their defaults; "t" is no setting and is ignored.
TEST_F(SettingsPatch, LeftOutMembersAreResetToTheirDefaults) {
  Settings initial = settings_default();
  initial.accent = "rose";
  initial.onboarded = true;
  AppState& state = start(initial);
  // Both counts are taken after startup and compared as differences, so whatever startup sent or
  // painted does not matter. The theme change must cost exactly one repaint, although it sets both
  // the window's theme and its background.
  const std::size_t messages = browser.ui_messages();
  const int repaints = window().repaints();

  apply_settings_patch(state, json{{"t", "x"}, {"theme", "light"}});

  Settings expected = settings_default();
  expected.theme = "light";
  EXPECT_EQ(state.settings, expected);
  EXPECT_EQ(read_settings_file(), settings_json(expected));
  EXPECT_EQ(window().theme(), ThemePreference::Light);
  EXPECT_EQ(window().background(), (Rgba{246, 246, 250, 255}));
  EXPECT_EQ(window().repaints(), repaints + 1);
  EXPECT_EQ(context().color_scheme(), ThemePreference::Light);
  EXPECT_GT(browser.ui_messages(), messages);
}

// A value of the wrong type refuses the whole record: "cyan" is a valid accent, yet it is not
// applied beside a region of 5. Null does not count as left out, and the text "2" is not converted
// to a number.
TEST_F(SettingsPatch, InvalidPatchesChangeNothing) {
  struct Case {
    const char* why;
    json patch;
  } cases[] = {
      {"null", nullptr},
      {"a text", "light"},
      {"a number", 3},
      {"a boolean", true},
      {"zoom as a string holding a number", json{{"default_zoom", "2"}}},
      {"zoom as null", json{{"default_zoom", nullptr}}},
      {"a text member given null", json{{"theme", nullptr}}},
      {"a boolean member given a text", json{{"onboarded", "true"}}},
      {"valid members do not save a wrong one", json{{"accent", "cyan"}, {"region", 5}}},
      {"positional form of seventeen", json::array({false, "light", "korvel", "", "", "wt-wt", "moderate", "",
                                                    true, true, false, true, true, true, 1.0, true, true})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case gets its own browser, so a patch applied by mistake cannot disturb the cases after
    // it.
    testing::FakeBrowser fresh;
    fresh.write_settings(settings_default());
    AppState& state = fresh.started();
    fresh.make_ui_ready();
    std::filesystem::remove(fresh.folder.path() + "/settings.json");
    const std::size_t messages = fresh.ui_messages();
    // The call lists are copied before the patch and compared whole afterwards, so even a call
    // that sets the value already in place would be noticed.
    const std::vector<std::string> window_calls = fresh.platform.window()->calls();
    const std::vector<std::string> context_calls = fresh.platform.web_context()->calls();

    apply_settings_patch(state, c.patch);

    EXPECT_EQ(state.settings, settings_default());
    EXPECT_FALSE(state.restart_needed);
    EXPECT_FALSE(std::filesystem::exists(fresh.folder.path() + "/settings.json"));
    EXPECT_EQ(fresh.ui_messages(), messages);
    EXPECT_EQ(fresh.platform.window()->calls(), window_calls);
    EXPECT_EQ(fresh.platform.web_context()->calls(), context_calls);
  }
}

// Regression: the page message was read by a reader that kept the last of repeated members, so
// this patch was applied with the theme "system".
TEST_F(SettingsPatch, AMessageWithARepeatedMemberIsNotApplied) {
  // This goes through handle_ui_message because a json object holds each name once: by the time
  // apply_settings_patch gets its value, a repeat can no longer be seen. The second message shows
  // that the repeat, not the shape, caused the refusal.
  AppState& state = start();
  const std::size_t messages = browser.ui_messages();
  handle_ui_message(state, R"({"t":"settings","settings":{"theme":"light","theme":"system"}})");
  EXPECT_EQ(state.settings, settings_default());
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
  EXPECT_EQ(browser.ui_messages(), messages);
  handle_ui_message(state, R"({"t":"settings","settings":{"theme":"light"}})");
  EXPECT_EQ(state.settings.theme, "light") << "the same patch without the repeat is applied";
}

// A value of the right type but outside its set does not refuse the record, unlike a wrong type.
// Zoom 7 becomes 1.0, "teal" becomes "korvel", the homepage loses its outer spaces and the unknown
// member is ignored. The file gets the corrected values, not those sent.
TEST_F(SettingsPatch, ValuesOutsideTheirSetsAreNormalised) {
  AppState& state = start();
  apply_settings_patch(state, json{{"default_zoom", 7}, {"accent", "teal"}, {"homepage", "  https://h.example/  "},
                                   {"unknown", json::array({1, 2})}});
  EXPECT_EQ(state.settings.default_zoom, 1.0);
  EXPECT_EQ(state.settings.accent, "korvel");
  EXPECT_EQ(state.settings.homepage, "https://h.example/");
  EXPECT_EQ(read_settings_file(), settings_json(state.settings));

  // The array fills members by position: onboarded, theme, accent. Those past its end count as
  // left out, so the homepage set above is empty again.
  apply_settings_patch(state, json::array({true, "dark", "amber"}));  // the positional form
  EXPECT_TRUE(state.settings.onboarded);
  EXPECT_EQ(state.settings.accent, "amber");
  EXPECT_EQ(state.settings.homepage, "");
}

// Saving and pushing happen for every accepted record, but the theme is applied to the window and
// web context only when it changes. The first call makes that change, so the second must add no
// repaint and no context call.
TEST_F(SettingsPatch, SameRecordTwiceSavesAndPushesButDoesNotRetheme) {
  AppState& state = start();
  json record = ui_settings_object(settings_default());
  record["theme"] = "light";
  apply_settings_patch(state, record);
  const int repaints = window().repaints();
  const std::vector<std::string> context_calls = context().calls();
  const std::size_t messages = browser.ui_messages();
  // Removed between the two calls; otherwise the file from the first save would satisfy the check
  // below.
  std::filesystem::remove(settings_file());

  apply_settings_patch(state, record);

  EXPECT_TRUE(std::filesystem::exists(settings_file()));
  EXPECT_GT(browser.ui_messages(), messages);
  EXPECT_EQ(window().repaints(), repaints);
  EXPECT_EQ(context().calls(), context_calls);
}

// Regression guard: a later patch restoring the old languages must not hide the pending restart.
TEST_F(SettingsPatch, RestartNeededNeverClears) {
  // browser_args is the argument text the running environment started with, and the flag is set
  // once the settings would produce another text. The accent does not enter that text; the
  // language does.
  AppState& state = start();
  const std::string args = state.browser_args;
  apply_settings_patch(state, json{{"accent", "cyan"}});
  EXPECT_FALSE(state.restart_needed);  // the argument text did not change

  apply_settings_patch(state, json{{"ui_lang", "de-DE"}});
  // If the language left the text unchanged, the steps after this would prove nothing, so the test
  // stops here.
  ASSERT_NE(browser_arguments(state.settings), args);
  EXPECT_TRUE(state.restart_needed);

  apply_settings_patch(state, json{{"ui_lang", ""}});
  EXPECT_EQ(browser_arguments(state.settings), args);
  EXPECT_TRUE(state.restart_needed);
  EXPECT_EQ(state.browser_args, args);  // the environment keeps its text until a relaunch
}

// The window and the web context keep the preference System; only the background is resolved to a
// colour, from the desktop's theme.
TEST_F(SettingsPatch, SystemThemeFollowsTheDesktop) {
  struct Case {
    platform::Theme desktop;
    Rgba background;
  } cases[] = {
      {platform::Theme::Light, Rgba{246, 246, 250, 255}},
      {platform::Theme::Dark, Rgba{3, 3, 8, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop == platform::Theme::Light ? "light desktop" : "dark desktop");
    testing::FakeBrowser fresh;
    AppState& state = fresh.started();  // the default theme is "dark"
    // Set before the patch, because the background is worked out while the patch is applied.
    fresh.platform.window()->set_desktop_theme(c.desktop);
    apply_settings_patch(state, json{{"theme", "system"}});
    EXPECT_EQ(fresh.platform.window()->theme(), ThemePreference::System);
    EXPECT_EQ(fresh.platform.window()->background(), c.background);
    EXPECT_EQ(fresh.platform.web_context()->color_scheme(), ThemePreference::System);
  }
}

}  // namespace
}  // namespace kv
