// The keyboard in long panel lists, with real key presses (xdotool under Xvfb, a display of
// its own): Tab and Shift+Tab walk the row buttons past the rows first drawn, in list order.
#include <stdlib.h>

#include <string>

#include "panel_fixture.h"

namespace kv::pages_test {
namespace {

bool run_command(const std::string& command) { return std::system(command.c_str()) == 0; }

class PanelKeys : public PanelPageTest {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (!run_command("command -v xdotool >/dev/null 2>&1")) GTEST_SKIP() << "needs xdotool";
    PanelPageTest::SetUp();
  }

  // The page's window and web view take the keyboard (no window manager under Xvfb).
  void take_keyboard() {
    window_->restore_show_focus();
    ASSERT_TRUE(pump_until([] { return true; }));
    ASSERT_TRUE(run_command("xdotool search --sync --limit 1 --name '^page harness$' windowfocus --sync"));
    view_->focus();
  }

  void press(const std::string& key, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += " " + key;
    ASSERT_TRUE(run_command("xdotool key --delay 15" + keys));
  }

  // The focused row button as command:key (bookmarks) or command:address (history).
  bool focus_becomes(const std::string& expected) {
    return eval_until("(document.activeElement.dataset.rowCmd || document.activeElement.tagName) + ':' + "
                      "(document.activeElement.dataset.key || '')",
                      expected, 2000);
  }
};

TEST_F(PanelKeys, TabWalksTheWholeBookmarkList) {
  open_chrome();
  for (int i = 0; i < 1000; ++i) {
    app_.store.bookmarks.push_back({"https://b" + std::to_string(i) + ".test/", "Bookmark " + std::to_string(i),
                                    static_cast<uint64_t>(i)});
  }
  recv(state());
  js("__p.click('#open-bookmarks')");
  take_keyboard();
  ASSERT_FALSE(HasFatalFailure());
  js("__p.rowButton(0, 'bookmarkUp').focus(), true");
  ASSERT_TRUE(focus_becomes("bookmarkUp:0"));
  // Three buttons a row: 180 presses end on the first button of row 60, far below the rows
  // drawn at the start.
  press("Tab", 180);
  EXPECT_TRUE(focus_becomes("bookmarkUp:60"));
  EXPECT_EQ(js("document.activeElement.closest('.row').querySelector('.rtitle').textContent"), "Bookmark 60");
  press("shift+Tab", 1);
  EXPECT_TRUE(focus_becomes("bookmarkRemove:59"));
  // Back up past the top of the rows now drawn.
  press("shift+Tab", 150);
  EXPECT_TRUE(focus_becomes("bookmarkRemove:9"));
}

TEST_F(PanelKeys, TabWalksHistoryRowsAcrossDayLabels) {
  open_chrome();
  recv(state());
  js("__p.click('#open-history')");
  ASSERT_EQ(js(std::string(kSendLongHistory) + ".length"), 400);
  take_keyboard();
  ASSERT_FALSE(HasFatalFailure());
  js("__p.node('#drawer-body input').focus(), true");
  ASSERT_TRUE(focus_becomes("INPUT:"));
  // From the field: the clear button, then one remove button a visit.
  press("Tab", 1 + 80);
  EXPECT_TRUE(eval_until("document.activeElement.closest('.row') && "
                         "document.activeElement.closest('.row').querySelector('.rtitle').textContent",
                         "Visit 79", 2000));
}

// The interface's questions with real keys, in German: the dialog opens above everything with
// the keyboard on its field or its confirming button, Escape cancels only the question, Return
// confirms, and the keyboard goes back to the button that asked. (The engine's own dialogs were
// drawn behind the tab's page, titled with the internal address and with English buttons.)
TEST_F(PanelKeys, QuestionsAreAnsweredByKeysAndGiveTheKeyboardBack) {
  app_.settings.ui_lang = "de";
  app_.store.bookmarks.push_back({"https://one.test/", "Eins", 1});
  open_chrome();
  recv(state("https://site.test/"));
  js("__p.click('#open-bookmarks')");
  take_keyboard();
  ASSERT_FALSE(HasFatalFailure());
  settle();
  js("__p.rowButton(0, 'bookmarkRename').focus(), true");
  ASSERT_TRUE(focus_becomes("bookmarkRename:0"));
  const std::string shown = "[__p.node('#ask').open && __p.node('#ask').matches(':modal'), "
                            "document.activeElement.id, __p.texts('#ask button')]";

  press("Return", 1);
  EXPECT_TRUE(eval_until(shown, json({true, "ask-input", {"Abbrechen", "Speichern"}})));
  EXPECT_EQ(js("[__p.node('#ask-text').textContent, __p.node('#ask-input').value]"),
            json({"Lesezeichen umbenennen", "Eins"}));
  EXPECT_EQ(sent("overlay"), std::vector<json>{json::parse(R"({"t":"overlay","mode":"float","keepFocus":true})")})
      << "the view covers the window over a picture of the tab";
  press("Escape", 1);
  EXPECT_TRUE(focus_becomes("bookmarkRename:0"));
  EXPECT_EQ(js("[__p.node('#ask').open, __p.node('#drawer').hidden]"), json({false, false}))
      << "Escape cancels the question only";
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"overlay","mode":"drawer","keepFocus":true})")})
      << "nothing but the overlay back to the drawer";

  press("Return", 1);
  ASSERT_TRUE(eval_until("document.activeElement.id", "ask-input"));
  ASSERT_TRUE(run_command("xdotool type --delay 15 'Neu'"));
  press("Return", 1);
  EXPECT_TRUE(focus_becomes("bookmarkRename:0"));
  EXPECT_EQ(sent("bookmarkRename"),
            std::vector<json>({{{"t", "bookmarkRename"}, {"title", "Neu"}, {"url", "https://one.test/"}}}));

  // Over the settings page: the keyboard starts on the confirming button; Escape leaves the
  // page open; Return confirms.
  js("__p.click('#drawer-close'), document.body.dispatchEvent(new KeyboardEvent('keydown', "
     "{bubbles: true, cancelable: true, key: ',', ctrlKey: true})), true");
  js("[...document.querySelectorAll('.snav-item')].find((b) => b.textContent === 'Datenschutz').click(), "
     "__p.node('[data-action=clearData]').focus(), true");
  press("Return", 1);
  EXPECT_TRUE(eval_until(shown, json({true, "ask-ok", {"Abbrechen", "Daten löschen"}})));
  press("Escape", 1);
  EXPECT_TRUE(focus_becomes("BUTTON:"));
  EXPECT_EQ(js("[__p.node('#ask').open, __p.node('#settings').hidden, document.activeElement.dataset.action]"),
            json({false, false, "clearData"}));
  press("Return", 1);
  ASSERT_TRUE(eval_until("document.activeElement.id", "ask-ok"));
  press("Return", 1);
  EXPECT_TRUE(eval_until("__p.node('#ask').open", false));
  EXPECT_EQ(sent("clearData").size(), 1u);
}

// Tab past the onboarding's last button comes back to its first control, and Shift+Tab the other
// way, instead of walking about nine stops hidden behind it; the rest of the page is inert while
// it runs.
TEST_F(PanelKeys, TabStaysInTheOnboarding) {
  app_.settings.onboarded = false;
  open_chrome();
  recv(state("https://site.test/"));
  recv({{"t", "onboarding"}});
  take_keyboard();
  ASSERT_FALSE(HasFatalFailure());
  js("__p.click('.ob-actions .btn:last-child')");  // the import step: a few controls
  js("__p.node('.ob-actions .btn:last-child').focus(), true");
  const std::string where = "[__p.node('#onboarding').contains(document.activeElement), "
                            "document.activeElement === __p.node('.ob-actions .btn:last-child')]";
  ASSERT_TRUE(eval_until(where, json({true, true})));
  EXPECT_EQ(js("['#bar', '#layer', '#context', '#settings'].map((s) => __p.node(s).inert)"),
            json({true, true, true, true}));
  press("Tab", 1);
  EXPECT_TRUE(eval_until("document.activeElement === [...__p.node('#onboarding').querySelectorAll('button, input')]"
                         ".find((n) => n.getClientRects().length)", true));
  press("shift+Tab", 1);
  EXPECT_TRUE(eval_until(where, json({true, true})));
  // Ten more Tabs from there never leave the onboarding.
  for (int i = 0; i < 10; ++i) {
    press("Tab", 1);
    EXPECT_TRUE(eval_until("__p.node('#onboarding').contains(document.activeElement)", true)) << i;
  }
  js("__p.click('.ob-actions .btn:nth-last-child(2)')");  // Skip
  EXPECT_EQ(js("['#bar', '#layer', '#context', '#settings'].map((s) => __p.node(s).inert)"),
            json({false, false, false, false}));
}

// The settings page covers the whole window: Tab and Shift+Tab walk its controls round instead
// of the bar hidden behind it, which is inert until the page closes.
TEST_F(PanelKeys, TabStaysInTheSettingsPage) {
  open_chrome();
  recv(state("https://site.test/"));
  take_keyboard();
  ASSERT_FALSE(HasFatalFailure());
  press("ctrl+comma", 1);
  ASSERT_TRUE(eval_until("__p.node('#settings').hidden", false));
  const std::string behind = "['#bar', '#layer', '#context'].map((s) => __p.node(s).inert)";
  EXPECT_EQ(js(behind), json({true, true, true}));
  const std::string inside = "__p.node('#settings').contains(document.activeElement)";
  ASSERT_TRUE(eval_until(inside, true));
  // Backwards from where the page starts, then round the whole page and past its start again.
  for (int i = 0; i < 40; ++i) {
    press("shift+Tab", 1);
    EXPECT_TRUE(eval_until(inside, true)) << "shift+Tab " << i;
  }
  for (int i = 0; i < 40; ++i) {
    press("Tab", 1);
    EXPECT_TRUE(eval_until(inside, true)) << "Tab " << i;
  }
  press("Escape", 1);
  ASSERT_TRUE(eval_until("__p.node('#settings').hidden", true));
  EXPECT_EQ(js(behind), json({false, false, false}));
}

}  // namespace
}  // namespace kv::pages_test
