// The settings page, the import box and the onboarding of the UI page in the real engine: every
// control sends the whole settings record the host reads back, and the first-run steps collect
// their choices into one "onboarded" message.
#include "base/json/nlohmann_bridge.h"
#include "panel_fixture.h"
#include "store/settings.h"

namespace kv::pages_test {
namespace {

// Fixture shared by the settings and onboarding tests. app_ stands for the host: state() builds
// its message from it, so a test changes app_ and calls recv(state()) to make the page see the
// change. sent() and settle() hand over the messages posted since they were last read, so each
// check sees only what the steps just before it caused.
class SettingsPage : public PanelPageTest {
 protected:
  // Returns with the page open at the given section, or at General when the name is empty. The
  // opening messages are dropped by settle() before the section is clicked, so what the section
  // itself sends, such as "importSources" or "updateCheck", is still there for the test to read.
  void open_settings(const std::string& section = "") {
    open_chrome();
    // A fatal assertion only leaves the function it stands in, so this stops the helper when
    // open_chrome() has failed, and callers repeat the check after calling open_settings().
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(js(kKeepWindowFocus), true);
    recv(state());
    ASSERT_TRUE(key_chord("','", true));
    settle();
    if (!section.empty()) {
      // The name goes through json().dump() to become a quoted and escaped script string. It must
      // equal the English label exactly: with no match, find() gives undefined and the click
      // throws.
      js("[...document.querySelectorAll('.snav-item')].find((b) => b.textContent === " + json(section).dump() +
         ").click(), true");
    }
  }

  // Ctrl+key as the keyboard sends it, through the page's own shortcut table.
  bool key_chord(const std::string& key, bool ctrl) {
    // The key is pasted in as script source, so it must bring its own quotes: "','" is the comma
    // key. The expression ends in ", true", so the result says that the event was dispatched, not
    // that the page acted on it.
    return js("document.body.dispatchEvent(new KeyboardEvent('keydown', {bubbles: true, cancelable: true, key: " +
              key + ", ctrlKey: " + (ctrl ? "true" : "false") + "})), true") == true;
  }

  // The last "settings" message: the whole record, which the host's reader must take back
  // exactly, member for member.
  json last_record() {
    // Reading takes the messages away, so a second call without a new change gives null. Callers
    // that need a record assert is_object() first.
    const std::vector<json> saved = sent("settings");
    if (saved.empty()) return nullptr;
    const json record = saved.back()["settings"];
    // The record makes the round trip a real host would give it: parsed to Settings, then written
    // out again. A member the reader drops, adds or alters makes the two objects differ.
    Result<Settings> read = read_settings_value(kv::json::from_nlohmann(record));
    EXPECT_TRUE(read.ok()) << record.dump();
    if (read.ok()) {
      EXPECT_EQ(ui_settings_object(*read), record) << "the host reads back what the page sent";
      // Stored as a host would store it, so that the next state() carries the change instead of
      // putting the old value back on the page.
      app_.settings = *read;
    }
    return record;
  }
};

TEST_F(SettingsPage, CtrlCommaOpensTheGeneralSectionFullWindow) {
  open_chrome();
  recv(state());
  settle();
  ASSERT_TRUE(key_chord("','", true));
  EXPECT_EQ(js("__p.node('#settings').hidden"), false);
  EXPECT_EQ(js("__p.node('#settings h1').textContent"), "General");
  const std::vector<json> overlays = sent("overlay");
  // Exactly one message: an extra "none" or "drawer" on the way to "full" would fail here.
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays[0], json({{"keepFocus", true}, {"mode", "full"}, {"t", "overlay"}}));
  // The keyboard must land on the current section's entry in the navigation, not stay on the
  // document behind the page.
  EXPECT_EQ(js("document.activeElement.getAttribute('aria-current')"), "page");
  js("__h = 0, document.body.dispatchEvent(new KeyboardEvent('keydown', {bubbles: true, key: 'Escape'})), true");
  EXPECT_EQ(js("__p.node('#settings').hidden"), true);
  EXPECT_EQ(sent("overlay").back()["mode"], "none");
}

// Opening the settings from the menu panel, and the onboarding from the settings, never passes
// through "none": that overlay gave the keyboard to the tab the page then hid, so Escape, typing
// and Return did nothing until a Tab.
TEST_F(SettingsPage, FromTheMenuAndFromTheSettingsTheOverlayGoesStraightToFull) {
  open_chrome();
  recv(state("https://site.test/"));
  js("__p.click('#open-menu')");
  // Comparing whole vectors checks the count as well as the content. It also takes the drawer
  // message away, so the next read holds only what opening the settings sends.
  EXPECT_EQ(sent("overlay"), std::vector<json>{json::parse(R"({"t":"overlay","mode":"drawer","keepFocus":true})")});
  js("__p.click('#drawer-body [data-action=settings]')");
  EXPECT_EQ(js("__p.node('#settings').hidden"), false);
  EXPECT_EQ(js("__p.node('#drawer').hidden"), true);
  std::vector<json> overlays = sent("overlay");
  // This count is the point of the test: going through "none" first would give two messages,
  // "none" and then "full".
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays[0]["mode"], "full");
  EXPECT_EQ(js("document.activeElement.getAttribute('aria-current')"), "page");

  js("[...document.querySelectorAll('.snav-item')].find((b) => b.textContent === 'About').click(), true");
  js("__p.click('#settings [data-action=onboarding]')");
  EXPECT_EQ(js("__p.node('#onboarding').hidden"), false);
  EXPECT_EQ(js("__p.node('#settings').hidden"), true);
  EXPECT_TRUE(sent("overlay").empty()) << "the overlay stays full";
  EXPECT_EQ(js("document.activeElement === __p.node('.ob-actions .btn:last-child')"), true);
}

// A panel asked for over the settings page (Ctrl+H, Ctrl+J) shows instead of the page, which
// keeps what was typed; the overlay goes straight to the drawer, the bar is live again.
TEST_F(SettingsPage, APanelAskedForOverThePageShowsInsteadOfIt) {
  // Both chords start from a new page, so a drawer left open by the first cannot help the second.
  for (const char* key : {"'h'", "'j'"}) {
    SCOPED_TRACE(key);
    restart();
    open_settings();
    ASSERT_FALSE(HasFatalFailure());
    // Assigning value from script fires no input or change event by itself, so the save expected
    // below has to come from the page reading the field when it gives way to the panel.
    js("__p.node('#set-homepage').focus(), __p.node('#set-homepage').value = 'https://home.test/', true");
    ASSERT_TRUE(key_chord(key, true));
    // The settings page is hidden, the drawer is shown and the bar takes input again.
    EXPECT_EQ(js("[__p.node('#settings').hidden, __p.node('#drawer').hidden, __p.node('#bar').inert]"),
              json({true, false, false}));
    std::vector<json> overlays;
    std::vector<json> saved;
    // One settle() reads both kinds in a single pass. Everything that is not an overlay message
    // goes to saved, so the check on saved.front() also proves that no other message came before
    // the settings.
    for (const json& m : settle()) (m.value("t", "") == "overlay" ? overlays : saved).push_back(m);
    EXPECT_EQ(overlays, std::vector<json>{json::parse(R"({"t":"overlay","mode":"drawer","keepFocus":true})")});
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.front()["t"], "settings");
    EXPECT_EQ(saved.front()["settings"]["homepage"], "https://home.test/");
  }
}

// Each control, worked as a user would, sends the whole record with its one change.
// A state while the keyboard is on a button of the open page (a tab's title or load changed)
// redraws the page but leaves the keyboard where the user had it, so the next Tab goes on from
// there; a field being edited is not redrawn at all.
TEST_F(SettingsPage, StateRedrawKeepsTheKeyboardOnItsControl) {
  open_settings();
  // Names the focused control by its position among the page's controls and by its text, because a
  // redraw may replace the element itself. The position is -1 when the keyboard is outside the
  // page.
  const char* const focused = "(() => { const all = [...__p.node('#settings').querySelectorAll('button, input, select')];"
                              " return [all.indexOf(document.activeElement), document.activeElement.textContent]; })()";
  const json on_nav = js(focused);
  ASSERT_GE(on_nav[0].get<int>(), 0) << "the page starts with the keyboard on its section";
  recv(state("https://loaded.test/"));
  EXPECT_EQ(js(focused), on_nav);
  js("__p.node('.snav-item:nth-of-type(3)').focus(), true");
  const json third = js(focused);
  recv(state("https://again.test/"));
  EXPECT_EQ(js(focused), third);
  // Shows that the focus really moved between the two rounds. Had it stayed on the first entry,
  // the second comparison would only repeat the first.
  EXPECT_NE(third, on_nav);
}

TEST_F(SettingsPage, EveryControlSendsTheWholeRecordTheHostReadsBack) {
  // One row for each control: the section to open, the script that works it, and the one member of
  // the record that must change, with its new value.
  struct Case {
    const char* section;
    const char* action;  // script run in the page
    const char* key;
    json value;
  };
  // The selectors count rows, cards and buttons by position, so moving a row in the page means
  // changing its entry here. The zoom entry sends its own change event, since assigning a select's
  // value from script fires none.
  const Case cases[] = {
      {"General", "__p.click('.srow-setting:nth-of-type(2) .switch')", "restore_session", false},
      {"General", "__p.click('.srow-setting:nth-of-type(3) .switch')", "bookmarks_bar", false},
      {"General", "(() => { const s = __p.node('select'); s.value = '1.25'; s.dispatchEvent(new Event('change')); })()",
       "default_zoom", 1.25},
      {"Appearance", "__p.click('.segmented button:nth-child(2)')", "theme", "light"},
      {"Appearance", "__p.click('.swatch:nth-child(5)')", "accent", "rose"},
      {"Appearance", "__p.click('.switch')", "favicons", true},
      {"Search", "__p.click('.segmented button:nth-child(1)')", "safe_search", "strict"},
      {"Search", "__p.click('.srow-setting:nth-of-type(2) .switch')", "suggestions", false},
      {"Search", "[...document.querySelectorAll('.pick')].find((b) => b.textContent.startsWith('Japan')).click()",
       "region", "jp-jp"},
      {"Languages", "[...document.querySelectorAll('.card:nth-of-type(1) .pick')].find((b) => "
                    "b.textContent.startsWith('français')).click()", "ui_lang", "fr"},
      {"Languages", "[...document.querySelectorAll('.card:nth-of-type(2) .pick')].find((b) => "
                    "b.textContent.startsWith('Swahili')).click()", "content_lang", "sw"},
      {"Privacy", "__p.click('.card:nth-of-type(1) .srow-setting:nth-of-type(1) .switch')", "https_upgrade", false},
      {"Privacy", "__p.click('.card:nth-of-type(1) .srow-setting:nth-of-type(2) .switch')", "clear_on_exit", true},
      {"About", "__p.click('.update-status ~ .srow-setting .switch')", "auto_update", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.key);
    restart();
    open_settings(c.section);
    ASSERT_FALSE(HasFatalFailure());
    // Taken from app_ after the restart and before the control is worked, so the expectation
    // follows the defaults, and last_record() has not yet overwritten them.
    const json before = ui_settings_object(app_.settings);
    // Opening a section can send messages of its own; they are dropped here so that only the
    // control's effect is read.
    settle();
    js(std::string(c.action) + ", true");
    const json record = last_record();
    ASSERT_TRUE(record.is_object());
    json expected = before;
    // The whole record is compared, so a control that also touched a neighbour fails. For the
    // second theme button, for example, only "theme" may differ from before, and it must be
    // "light".
    expected[c.key] = c.value;
    EXPECT_EQ(record, expected);
  }
}

TEST_F(SettingsPage, HomePageIsSavedTrimmedOnCommitBlurOrClose) {
  open_settings();
  // The element itself is kept in window.__home. The check after the state can then tell a field
  // that was left alone from a new one drawn in its place with the same id, for which isConnected
  // would be false.
  js("window.__home = __p.node('#set-homepage'), __home.focus(), __home.value = '  https://home.test/  ', true");
  // A state while the field is being edited does not redraw the page.
  recv(state("https://site.test/"));
  EXPECT_EQ(js("__home.isConnected && document.activeElement === __home"), true);
  EXPECT_TRUE(sent("settings").empty());
  // Escape closes the page; the typed address is kept.
  js("document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {bubbles: true, key: 'Escape'})), true");
  EXPECT_EQ(js("__p.node('#settings').hidden"), true);
  // This also stores the record in app_, so the state sent next carries the new address and the
  // page's idea of the saved value agrees with the host's.
  const json record = last_record();
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["homepage"], "https://home.test/");
  recv(state());
  // Leaving the field by the pointer saves too, once.
  js("__p.click('#open-menu'), __p.click('[data-action=settings]')");
  settle();
  js("__p.node('#set-homepage').focus(), __p.node('#set-homepage').value = 'https://other.test/', "
     "__p.node('#set-homepage').blur(), true");
  // Reads the message sent on blur and takes it away. Anything found after the page is closed
  // would therefore be a second save of the same text.
  EXPECT_EQ(last_record()["homepage"], "https://other.test/");
  js("__p.click('.close-page')");
  EXPECT_TRUE(sent("settings").empty()) << "an unchanged text is not sent again";
}

TEST_F(SettingsPage, ClearDataAsksFirstAndSendsTheSwitches) {
  open_settings("Privacy");
  // reply() answers the confirmation that the click has raised: false refuses it, true accepts it.
  js("__p.click('[data-action=clearData]'), __p.reply(false)");
  EXPECT_TRUE(sent("clearData").empty()) << "a refusal erases nothing";
  js("__p.click('[data-action=clearData]'), __p.reply(true)");
  // Shows the starting position of the switches: history and downloads on, site data off.
  EXPECT_EQ(sent("clearData"),
            std::vector<json>({{{"downloads", true}, {"history", true}, {"site", false}, {"t", "clearData"}}}));
  // dialogs keeps the questions in the order they were asked, so index 0 is the one refused above.
  EXPECT_EQ(js("__p.dialogs[0][1]"), "Clear the selected browsing data?");
  // History alone asks with the history panel's own question.
  js("__p.click('.card:nth-of-type(2) .srow-setting:nth-of-type(3) .switch'), "
     "__p.click('.card:nth-of-type(2) .srow-setting:nth-of-type(1) .switch'), true");
  // The first row went off in the script above and comes on again here, so over both scripts only
  // the third row changes: downloads goes from true to false and history stays true. Emptying
  // dialogs makes the next question index 0 again.
  js("__p.click('.card:nth-of-type(2) .srow-setting:nth-of-type(1) .switch'), __p.dialogs = [], true");
  js("__p.click('[data-action=clearData]'), __p.reply(true)");
  EXPECT_EQ(js("__p.dialogs[0][1]"), "Clear all browsing history?");
  EXPECT_EQ(sent("clearData"),
            std::vector<json>({{{"downloads", false}, {"history", true}, {"site", false}, {"t", "clearData"}}}));
  EXPECT_TRUE(sent("settings").empty()) << "the clear switches are not settings";
}

// Regression: the page moved about 10 px sideways between a section that fits the window and
// one that scrolls (the scroll bar took its width from the page).
TEST_F(SettingsPage, SectionsKeepTheirPlaceWhetherOrNotThePageScrolls) {
  for (const char* lang : {"en", "ar"}) {
    SCOPED_TRACE(lang);
    restart();
    // Set after the restart and before the page opens, so the first state already carries the
    // language and the whole layout is built in its direction.
    app_.settings.ui_lang = lang;
    open_settings();
    // Gives whether the page scrolls, then the left and right edges of the heading and of the
    // navigation.
    const char* kHeading = "(() => { const p = __p.node('#settings'), h = __p.node('#settings h1')"
                           ".getBoundingClientRect(), n = __p.node('#settings .snav').getBoundingClientRect();"
                           " return [p.scrollHeight > p.clientHeight, h.left, h.right, n.left, n.right]; })()";
    const json general = js(kHeading);
    // Sections are picked by index here because their labels are translated: an English name would
    // not be found in the Arabic page.
    js("document.querySelectorAll('.snav-item')[4].click(), true");
    const json languages = js(kHeading);
    // These two checks hold up the rest: the positions prove something only if General fits the
    // window and Languages scrolls. A change to either section's length, or to the window's
    // height, can break this condition.
    EXPECT_EQ(general[0], false);
    EXPECT_EQ(languages[0], true);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(general[i], languages[i]) << general << languages;
    // A picker's list filtered down until it fits: its rows keep their width.
    const char* kList = "(() => { const l = __p.node('#settings .picker-list'), r = l.querySelector('.pick:not([hidden])')"
                        ".getBoundingClientRect(); return [l.scrollHeight > l.clientHeight, r.left, r.right]; })()";
    // Measured on the first row that is not hidden, since a row filtered out has no box to
    // measure.
    const json scrolling = js(kList);
    js("__p.type('#settings .picker input', 'e'), __p.type('#settings .picker input', 'engl'), true");
    const json fitting = js(kList);
    EXPECT_EQ(scrolling[0], true);
    EXPECT_EQ(fitting[0], false);
    // Left and right edges are both compared, so a row that shifts fails as well as one that grows
    // by the width of the scroll bar.
    EXPECT_EQ(scrolling[1], fitting[1]) << scrolling << fitting;
    EXPECT_EQ(scrolling[2], fitting[2]) << scrolling << fitting;
  }
}

// Regression: the switches were not mirrored in Arabic (off at the left, on at the right).
TEST_F(SettingsPage, SwitchesAreMirroredInRightToLeft) {
  // Each switch of the privacy section: [on, the knob's distance from the track's inline start].
  constexpr const char* kKnobs = R"JS([...document.querySelectorAll('#settings .switch')].map((n) => {
    const track = n.getBoundingClientRect(), knob = getComputedStyle(n, '::after');
    const shift = knob.transform === 'none' ? 0 : new DOMMatrix(knob.transform).m41;
    const left = (knob.left === 'auto' ? track.width - parseFloat(knob.right) - parseFloat(knob.width)
                                       : parseFloat(knob.left)) + shift;
    const fromStart = document.documentElement.dir === 'rtl' ? track.width - left - parseFloat(knob.width) : left;
    return [n.checked, Math.round(fromStart)];
  }))JS";
  for (const char* lang : {"en", "ar"}) {
    SCOPED_TRACE(lang);
    restart();
    app_.settings.ui_lang = lang;
    // Turned on so that both switches of the first card read as on, which leaves site data as the
    // single switch that is off, fourth in the list.
    app_.settings.clear_on_exit = true;
    open_settings();
    js("document.querySelectorAll('.snav-item')[5].click(), true");
    // Distances run from the inline start, so both languages must give the same figures: 3 px when
    // off and 19 px when on, a travel of 16 px. A switch that was not mirrored would give the
    // Arabic page other numbers.
    EXPECT_EQ(js(kKnobs), json::parse("[[true, 19], [true, 19], [true, 19], [false, 3], [true, 19]]"));
  }
}

TEST_F(SettingsPage, ZoomRegionsLanguagesAndTheRestartBanner) {
  app_.settings.default_zoom = 1.1;
  open_settings();
  EXPECT_EQ(js("__p.node('select').selectedOptions[0].textContent"), "110%");
  // 0.6 is not among the choices offered. The list must show nothing as selected, since marking a
  // neighbour would show a zoom that is not in use.
  app_.settings.default_zoom = 0.6;
  recv(state());
  EXPECT_EQ(js("__p.node('select').selectedIndex"), -1) << "a value off the list marks no choice";
  js("[...document.querySelectorAll('.snav-item')].find((b) => b.textContent === 'Search').click(), true");
  const json regions = js("__p.texts('.pick .pick-label')");
  // "All regions" and 67 named ones. Adding or removing a region changes this count.
  ASSERT_EQ(regions.size(), 68u);
  EXPECT_EQ(regions[0], "All regions");
  EXPECT_EQ(js("__p.texts('.pick .pick-label').filter((t) => t.startsWith('Switzerland'))"),
            json({"Switzerland (French)", "Switzerland (German)", "Switzerland (Italian)"}));
  EXPECT_EQ(js("__p.texts('.pick .pick-label').includes('Catalunya')"), true);
  // slice(1) leaves out "All regions", which is pinned to the top whatever its letter. Each other
  // label is compared with the one before it by English collation, and !i passes the first, which
  // has none before it.
  EXPECT_EQ(js("(() => { const t = __p.texts('.pick .pick-label').slice(1); "
               "return t.every((x, i) => !i || new Intl.Collator('en').compare(t[i - 1], x) <= 0); })()"), true);
  // The filter hides the rows that do not match.
  js("__p.type('.picker input', 'ARAB')");
  // Typed in capitals and matched against "Arabia", so the filter ignores case. Filtered rows stay
  // in the document with hidden set, which is why the list is narrowed by that flag.
  EXPECT_EQ(js("[...document.querySelectorAll('.pick')].filter((b) => !b.hidden).map((b) => b.textContent)"),
            json({"Arabia (Arabic)", "Arabia (English)"}));

  js("[...document.querySelectorAll('.snav-item')].find((b) => b.textContent === 'Languages').click(), true");
  // With content_lang empty, the first entry is the pressed one: an empty value means following
  // the browser's language.
  EXPECT_EQ(js("__p.node('.card:nth-of-type(2) .pick').textContent"), "Same as browser language");
  EXPECT_EQ(js("__p.node('.card:nth-of-type(2) .pick').getAttribute('aria-pressed')"), "true");
  EXPECT_EQ(js("__p.count('.card:nth-of-type(1) .pick')"), 15);
  EXPECT_EQ(js("__p.count('.banner')"), 0);
  // The banner follows this flag in the host's state, not a choice made in the page.
  app_.restart_needed = true;
  recv(state());
  // The second text is the label of the button, which is a span in the banner too.
  EXPECT_EQ(js("__p.texts('.banner span')"), json({"Restart the browser to apply the new language.", "Restart now"}));
  js("__p.click('.banner [data-action=restart]')");
  EXPECT_EQ(sent("restart").size(), 1u);
}

TEST_F(SettingsPage, UpdateCardFollowsTheStatus) {
  open_settings();
  // The idle status must reach the page before About is opened, because opening the section is the
  // moment when the page decides to ask for a check.
  app_.update_state = {{"status", "idle"}};
  recv(state());
  settle();
  js("[...document.querySelectorAll('.snav-item')].find((b) => b.textContent === 'About').click(), true");
  EXPECT_EQ(sent("updateCheck").size(), 1u) << "an idle status asks on opening the section";
  // An empty action means that the row has no button. A null text stands for the failure message,
  // which is put together in the loop.
  struct Case {
    json update;
    const char* text;
    const char* action;
  };
  // The cases run in one page without a restart, so each state must also replace what the one
  // before it drew. Progress is received over total: 50 of 200 gives 25%.
  const Case cases[] = {
      {{{"status", "none"}}, "Korvel Browser is up to date.", "updateCheck"},
      {{{"status", "available"}, {"version", "2.0"}, {"managed", false}}, "Version 2.0 available", "updateInstall"},
      {{{"status", "available"}, {"version", "2.0"}, {"managed", true}},
       "Version 2.0 is available: install it from the website.", "updateDownload"},
      {{{"status", "downloading"}, {"version", "2.0"}, {"received", 50}, {"total", 200}}, "Downloading… 25%", ""},
      {{{"status", "ready"}, {"version", "2.0"}}, "Version 2.0 is ready: restart to finish.", "restart"},
      {{{"status", "error"}, {"error", std::string(200, 'x')}}, nullptr, "updateCheck"},
      {{{"status", "checking"}}, "Checking…", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update.dump());
    app_.update_state = c.update;
    recv(state());
    // The error sent is 200 characters long and only its first 80 are shown, so a long message
    // cannot stretch the row.
    const std::string text = c.text ? c.text : "Update failed: " + std::string(80, 'x');
    EXPECT_EQ(js("__p.node('.update-status .slabel').textContent"), text);
    // A row without a button falls back to an object whose action is empty, so its absence
    // compares equal to "" and does not throw.
    EXPECT_EQ(js("(__p.node('.update-status').querySelector('[data-action]') || {dataset: {action: ''}}).dataset.action"),
              c.action);
  }
  // Progress replaces only the status row; the focus elsewhere stays.
  app_.update_state = {{"status", "downloading"}, {"version", "2.0"}, {"received", 0}, {"total", 100}};
  recv(state());
  js("__p.node('.update-status ~ .srow-setting .switch').focus(), true");
  // More is received than the total announced: 150 of 100 would be 150%, and both the label and
  // the bar must stop at 100%.
  recv({{"t", "updateProgress"}, {"received", 150}, {"total", 100}});
  EXPECT_EQ(js("__p.node('.update-status .slabel').textContent"), "Downloading… 100%");
  EXPECT_EQ(js("__p.node('.update-status .fill').style.width"), "100%");
  // The switch focused before the message still has the keyboard, which it would have lost if the
  // whole card had been drawn again.
  EXPECT_EQ(js("document.activeElement.className"), "switch");
  app_.update_state = {{"status", "store"}};
  recv({{"t", "state"}});  // not a full state: the page keeps drawing safely
  recv(state());
  // The keyboard leaves the switch before the state is sent once more, so the checks read a page
  // drawn with no control in use.
  js("document.activeElement.blur(), true");
  recv(state());
  EXPECT_EQ(js("__p.count('.update-status')"), 0);
  EXPECT_EQ(js("__p.texts('.card:last-of-type .srow-setting')"), json({"Updates are installed by the Microsoft Store."}));
}

// Two sources that differ where the box has to choose. The first has markup in its name, a
// profile, and no history to offer; the second has an empty profile and offers all three kinds.
json sources() {
  return {{"t", "importSources"},
          {"items", {{{"id", "a"}, {"browser", "<b>Other</b>"}, {"profile", "Work"}, {"engine", "x"},
                      {"bookmarks", true}, {"history", false}, {"downloads", true}},
                     {{"id", "b"}, {"browser", "Second"}, {"profile", ""}, {"engine", "y"},
                      {"bookmarks", true}, {"history", true}, {"downloads", true}}}}};
}

TEST_F(SettingsPage, ImportBoxStates) {
  open_settings("Import");
  // The request goes out when the section opens, and the box shows its waiting text until an
  // answer comes.
  EXPECT_EQ(sent("importSources").size(), 1u);
  EXPECT_EQ(js("__p.texts('.import-box')"), json({"Looking for other browsers…"}));
  recv({{"t", "importSources"}, {"items", json::array()}});
  EXPECT_EQ(js("__p.texts('.import-box .empty')"), json({"No other browser found on this computer."}));
  recv(sources());
  // The name is shown as text: had it been read as markup, the tags would be gone and only "Other"
  // would remain.
  EXPECT_EQ(js("__p.texts('.import-sources strong')"), json({"<b>Other</b>", "Second"}));
  EXPECT_EQ(js("__p.texts('.import-sources small')"), json({"Work"}));
  // In the order favorites, history, downloads, each as [checked, disabled]. Only history, which
  // the first source lacks, is off and locked.
  EXPECT_EQ(js("[...document.querySelectorAll('.import-kind input')].map((i) => [i.checked, i.disabled])"),
            json({{true, false}, {false, true}, {true, false}}))
      << "a kind the source lacks is unchecked and disabled";
  js("__p.click('.import-go .btn')");
  // The first source is chosen without a click, and the kind it lacks is sent as false rather than
  // left out.
  EXPECT_EQ(sent("import"), std::vector<json>({{{"bookmarks", true}, {"downloads", true}, {"history", false},
                                                {"id", "a"}, {"t", "import"}}}));
  // Switching every offered kind off disables the button.
  js("__p.click('.import-kind:nth-child(1) input'), __p.click('.import-kind:nth-child(3) input'), true");
  EXPECT_EQ(js("__p.node('.import-go .btn').disabled"), true);
  js("__p.click('.import-sources .choice:nth-child(2)')");
  // The second source offers every kind, so choosing it gives the button something to import
  // again.
  EXPECT_EQ(js("__p.node('.import-go .btn').disabled"), false);
  recv({{"t", "importBusy"}});
  EXPECT_EQ(js("__p.node('.import-go .btn').disabled"), true);
  EXPECT_EQ(js("__p.texts('.import-result')"), json({"Importing…"}));
  // While an import runs nothing can be changed, the kinds included, so the box keeps showing what
  // was asked for.
  EXPECT_EQ(js("[...document.querySelectorAll('.import-kind input')].every((i) => i.disabled)"), true);
  recv({{"t", "importDone"}, {"ok", true}, {"counts", {{"bookmarks", 3}, {"history", 40}, {"downloads", 0}}}});
  // A kind with nothing imported is still listed, with its zero.
  EXPECT_EQ(js("__p.texts('.import-result')"), json({"Favorites: 3 · History: 40 · Downloads: 0"}));
  recv({{"t", "importDone"}, {"ok", false}, {"error", "locked"}});
  EXPECT_EQ(js("__p.texts('.import-result')"),
            json({"The other browser is locking its data. Close it, then try again."}));
  recv({{"t", "importDone"}, {"ok", false}, {"error", "missing"}});
  EXPECT_EQ(js("__p.texts('.import-result')"), json({"The data could not be read."}));
  // A list without the chosen source falls back to the first.
  recv({{"t", "importSources"}, {"items", {sources()["items"][0]}}});
  // The second source was the chosen one and is no longer in the list, so the choice moves to the
  // one that is left.
  EXPECT_EQ(js("__p.node('.import-sources .choice').getAttribute('aria-pressed')"), "true");
  // Leaving and coming back does not ask for the sources again.
  js("__p.click('.close-page'), __p.click('#open-menu'), __p.click('[data-action=settings]')");
  // The list already received is kept while the page is closed, so coming back draws it at once.
  EXPECT_TRUE(sent("importSources").empty());
}

// ---- Onboarding ---------------------------------------------------------------------------

class OnboardingPage : public SettingsPage {
 protected:
  // Brings the page to the first step with an empty ui_lang, which stands for following the
  // system. The extensions message goes before the onboarding one: with a catalogue in hand the
  // page has 8 steps, without it 7. settle() drops the loading messages, so what is read later
  // comes from the onboarding.
  void start(bool extensions) {
    open_chrome();
    ASSERT_FALSE(HasFatalFailure());
    app_.settings.onboarded = false;
    app_.settings.ui_lang = "";
    recv(state());
    if (extensions) {
      recv({{"t", "extensions"}, {"supported", true}, {"status", "ready"}, {"busy", json::array()}, {"open", nullptr},
            {"installed", json::array()},
            {"catalog", {{{"slug", "one"}, {"name", "One <i>ext</i>"}, {"summary", {{"en", "First"}}}, {"homepage", ""},
                          {"license", "MIT"}, {"version", "1"}, {"size", 1}, {"icon", nullptr}}}}});
    }
    settle();
    recv({{"t", "onboarding"}});
  }

  // Presses the last button of the row, which is Next on every step but the last. There it is the
  // button that finishes, so one press too many ends the onboarding. The button is looked up again
  // for each press, since the step changes under it.
  void next(int times = 1) {
    for (int i = 0; i < times; ++i) js("__p.click('.ob-actions .btn:last-child')");
  }

  void choose_language(const std::string& own_name) {
    js("[...document.querySelectorAll('.lang-grid .choice')].find((b) => b.querySelector('strong').textContent === " +
       json(own_name).dump() + ").click(), true");
  }

  // Presses nothing, in spite of its name: the test must already have skipped or finished. It
  // expects exactly one message and gives null when there is none.
  json finish_and_read() {
    const std::vector<json> done = sent("onboarded");
    EXPECT_EQ(done.size(), 1u);
    return done.empty() ? json() : done[0];
  }
};

TEST_F(OnboardingPage, StepsEyebrowAndButtons) {
  start(false);
  EXPECT_EQ(js("__p.node('#onboarding').hidden"), false);
  EXPECT_EQ(sent("overlay").back()["mode"], "full");
  EXPECT_EQ(js("__p.node('.ob-eyebrow').textContent"), "Step 1 of 7");
  EXPECT_EQ(js("__p.count('.ob-dots span')"), 7);
  EXPECT_EQ(js("__p.texts('.ob-actions .btn')"), json({"Skip", "Next"})) << "no Back on the first step";
  EXPECT_EQ(js("__p.node('.ob-card h1 em').textContent"), "Korvel");
  // A modal page: the keyboard starts on Next and is there again after each step change.
  EXPECT_EQ(js("document.activeElement === __p.node('.ob-actions .btn:last-child')"), true);
  next(1);
  EXPECT_EQ(js("document.activeElement === __p.node('.ob-actions .btn:last-child')"), true);
  js("__p.click('.ob-actions .btn:first-child')");
  EXPECT_EQ(js("__p.node('.ob-card').dataset.step"), "welcome");
  EXPECT_EQ(js("document.activeElement === __p.node('.ob-actions .btn:last-child')"), true);
  // Key chords do nothing in the page; Escape does nothing.
  settle();
  js("document.body.dispatchEvent(new KeyboardEvent('keydown', {bubbles: true, cancelable: true, key: 't', ctrlKey: true})), "
     "document.body.dispatchEvent(new KeyboardEvent('keydown', {bubbles: true, key: 'Escape'})), true");
  // Neither key may send anything at all, not even an overlay message. The settle() before them
  // makes sure that nothing older is counted.
  EXPECT_TRUE(settle().empty());
  EXPECT_EQ(js("__p.node('#onboarding').hidden"), false);
  // Six presses lead from step 1 to step 7, the last one without extensions.
  next(6);
  EXPECT_EQ(js("__p.node('.ob-card').dataset.step"), "done");
  EXPECT_EQ(js("__p.texts('.ob-actions .btn')"), json({"Back", "Start browsing"})) << "no Skip on the last step";
  EXPECT_EQ(js("__p.count('.shortcut')"), 9);
  js("__p.click('.ob-actions .btn:first-child')");
  EXPECT_EQ(js("__p.node('.ob-card').dataset.step"), "privacy");
  restart();
  start(true);
  EXPECT_EQ(js("__p.node('.ob-eyebrow').textContent"), "Step 1 of 8");
  // With 8 steps the same six presses stop at the seventh, the extensions, which come between
  // privacy and the last step.
  next(6);
  EXPECT_EQ(js("__p.node('.ob-card').dataset.step"), "extensions");
  EXPECT_EQ(js("__p.texts('.ob-exts strong')"), json({"One <i>ext</i>"}));
  js("__p.click('.ob-exts .choice')");
  // The first press goes to the last step and the second presses its finishing button, which sends
  // the message.
  next(2);
  const json done = finish_and_read();
  // The extension is sent by its slug, not by the name shown.
  EXPECT_EQ(done["extensions"], json({"one"}));
  EXPECT_EQ(js("__p.node('#onboarding').hidden"), true);
  EXPECT_TRUE(sent("overlay").empty()) << "the host resets its overlay itself";
}

// At the browser's default window (1280 x 820) every step fits without scrolling and Next is in
// view (the welcome step's Next was cut at the bottom, at 786 to 828 px); in a smaller window
// the card scrolls and Next stays in view.
class OnboardingFit : public OnboardingPage {
 protected:
  // The size is set in the constructor, which runs before the fixture's SetUp and so before a page
  // is opened.
  OnboardingFit() {
    window_width_ = 1280;
    window_height_ = 820;
  }
};

TEST_F(OnboardingFit, EveryStepFitsTheDefaultWindowAndNextStaysInView) {
  start(true);
  // Gives the step's name, whether the card fits without scrolling, and whether the main button
  // lies inside the window. scrollHeight and clientHeight are rounded to whole pixels, so one
  // pixel of difference is allowed.
  const std::string check =
      "(() => { const card = __p.node('.ob-card'); const next = __p.node('.ob-actions .btn:last-child');"
      " const r = next.getBoundingClientRect();"
      " return [card.dataset.step, card.scrollHeight <= card.clientHeight + 1,"
      " r.top >= 0 && r.bottom <= innerHeight && r.right <= innerWidth]; })()";
  for (int step = 0; step < 8; ++step) {
    const json seen = js(check);
    SCOPED_TRACE(seen.dump());
    EXPECT_EQ(seen[1], true) << "the step fits";
    EXPECT_EQ(seen[2], true) << "Next is in view";
    // Seven presses for eight steps: an eighth would finish the onboarding and leave no card to
    // measure.
    if (step < 7) next(1);
  }
  // Smaller: walked back with the Back button, each step keeps its main button in view.
  view_->set_bounds(platform::Rect{0, 0, 900, 520});
  // The new size reaches the page some time after set_bounds(), so the test waits for it.
  // Measuring at once could still read the layout of the larger window.
  ASSERT_TRUE(eval_until("innerHeight", 520));
  for (int step = 0; step < 8; ++step) {
    const json seen = js(check);
    SCOPED_TRACE(seen.dump());
    EXPECT_EQ(seen[2], true) << "Next is in view";
    // Seven presses on Back lead from the eighth step to the first, which has no Back. Only the
    // button is checked on the way, since the card may scroll at this height.
    if (step < 7) js("__p.click('.ob-actions .btn:first-child')");
  }
  EXPECT_EQ(js("__p.node('.ob-card').dataset.step"), "welcome");
}

TEST_F(OnboardingPage, LanguageChoicesSetLanguageContentAndRegion) {
  struct Case {
    const char* own_name;
    const char* ui_lang;
    const char* content_lang;
    const char* region;
  };
  // A language the interface is translated into goes to ui_lang and brings its own region.
  // Kiswahili has no translation here, so it leaves ui_lang empty and goes to content_lang
  // instead.
  const Case cases[] = {
      {"français", "fr", "", "fr-fr"}, {"Español", "es", "", "es-es"}, {"日本語", "ja", "", "jp-jp"},
      {"Kiswahili", "", "sw", "wt-wt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own_name);
    restart();
    start(false);
    choose_language(c.own_name);
    EXPECT_EQ(js("__p.count('.lang-grid [aria-pressed=true]')"), 1);
    // Skip is the second child here and the third on later steps, where Back stands before it.
    // Skipping keeps what was already chosen, as the record read next shows.
    js("__p.click('.ob-actions .btn:nth-child(2)')");  // skip, on the first step
    const json settings = finish_and_read()["settings"];
    // The system language here is English: keeping it leaves the interface language empty.
    EXPECT_EQ(settings["ui_lang"], c.ui_lang);
    EXPECT_EQ(settings["content_lang"], c.content_lang);
    EXPECT_EQ(settings["region"], c.region);
    EXPECT_EQ(settings["onboarded"], true);
  }
}

TEST_F(OnboardingPage, KeepingTheSystemLanguageLeavesItEmpty) {
  start(false);
  // The test rests on this: if the system language were another, choosing English would be a real
  // change and ui_lang would not stay empty.
  EXPECT_EQ(js("document.documentElement.lang"), "en");
  choose_language("English");  // the language the system gave, chosen explicitly
  next(1);
  js("__p.click('.ob-actions .btn:nth-child(3)')");  // skip on the import step
  const json settings = finish_and_read()["settings"];
  EXPECT_EQ(settings["ui_lang"], "") << "the browser keeps following the system language";
  // The region still follows the explicit choice, although the interface language is left empty.
  EXPECT_EQ(settings["region"], "xa-en");
}

TEST_F(OnboardingPage, LookPreviewIsLiveAndSurvivesStates) {
  start(false);
  next(2);
  EXPECT_EQ(js("__p.node('.ob-card').dataset.step"), "look");
  EXPECT_EQ(js("__p.count('.theme-preview')"), 3);
  js("__p.click('.theme-cards .choice:nth-child(2)')");
  EXPECT_EQ(js("document.documentElement.dataset.theme"), "light");
  js("__p.click('.swatch:nth-child(2)')");
  EXPECT_EQ(js("getComputedStyle(document.documentElement).getPropertyValue('--glow').trim()"), "#8c96ff");
  recv(state("https://site.test/"));  // a state with the stored dark theme
  // The choice not yet saved wins over the stored theme, so a tab loading in the background does
  // not undo the preview.
  EXPECT_EQ(js("document.documentElement.dataset.theme"), "light");
  EXPECT_EQ(js("__p.count('#tabs .tab')"), 0) << "a state during the onboarding draws no tabs";
  js("__p.click('.ob-actions .btn:nth-child(3)')");  // skip
  const json settings = finish_and_read()["settings"];
  EXPECT_EQ(settings["theme"], "light");
  EXPECT_EQ(settings["accent"], "indigo");
  // The same round trip as in last_record(), done by hand because this record travels inside the
  // "onboarded" message.
  Result<Settings> read = read_settings_value(kv::json::from_nlohmann(settings));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(ui_settings_object(*read), settings) << "the record sent is a whole one the host reads back";
  // The tab comes from the state received during the onboarding: it was kept, not lost, and is
  // drawn once the page closes.
  EXPECT_EQ(js("__p.count('#tabs .tab')"), 1) << "finishing draws the page";
}

TEST_F(OnboardingPage, PrivacySwitchesAndSearchChoicesAreSentAtTheEnd) {
  start(false);
  // Three presses reach the search step, the fourth; two more below reach privacy, the sixth.
  next(3);
  js("__p.click('.ob-columns .segmented button:nth-child(1)')");
  js("[...document.querySelectorAll('.pick')].find((b) => b.textContent.startsWith('Germany')).click(), true");
  next(2);
  EXPECT_EQ(js("__p.count('.ob-switch')"), 5);
  js("document.querySelectorAll('.ob-switch')[4].querySelector('.switch').click(), true");
  // The choices of all the steps so far are held in the page and leave together in the "onboarded"
  // message.
  EXPECT_TRUE(sent("settings").empty()) << "nothing is saved before the end";
  next(1);
  js("__p.click('.ob-actions .btn:last-child')");
  const json settings = finish_and_read()["settings"];
  EXPECT_EQ(settings["safe_search"], "strict");
  EXPECT_EQ(settings["region"], "de-de");
  EXPECT_EQ(settings["clear_on_exit"], true);
}

TEST_F(SettingsPage, ReadyBranchesFocusTheFieldOrStartTheOnboarding) {
  open_chrome();
  recv(state());
  recv({{"t", "action"}, {"a", "focusOmnibox"}});
  EXPECT_EQ(js("document.activeElement.id"), "omni-input");
  // The field gives up the keyboard first, so that finding it focused later could only be the
  // doing of the second action.
  js("document.activeElement.blur(), true");
  recv({{"t", "onboarding"}});
  EXPECT_EQ(js("__p.node('#onboarding').hidden"), false);
  recv({{"t", "action"}, {"a", "focusOmnibox"}});
  EXPECT_NE(js("document.activeElement.id"), "omni-input") << "ignored during the onboarding";
  // Skipped, it closes; the settings page's button starts it again from scratch.
  js("__p.click('.ob-actions .btn:nth-child(2)')");  // skip, on the first step
  EXPECT_EQ(js("__p.node('#onboarding').hidden"), true);
  js("__p.click('#open-menu'), __p.click('[data-action=settings]')");
  js("[...document.querySelectorAll('.snav-item')].find((b) => b.textContent === 'About').click(), true");
  js("__p.click('[data-action=onboarding]')");
  EXPECT_EQ(js("__p.node('#settings').hidden"), true);
  EXPECT_EQ(js("__p.node('.ob-eyebrow').textContent"), "Step 1 of 7");
}

}  // namespace
}  // namespace kv::pages_test
