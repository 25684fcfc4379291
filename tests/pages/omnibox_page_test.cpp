// The navigation bar of the browser UI page in the real engine: the address field with its
// suggestion box (typing pauses, request numbers, merging the host's two answers, keyboard and
// pointer choices), the security badge, star and zoom chip, and the find bar. The page's timers
// are replaced by a recorder, so a test runs a pause in typing by calling the recorded function.
#include "main/app/app_state.h"
#include "main/ui/ui_state.h"
#include "page_harness.h"

namespace kv::pages_test {
namespace {

// Script that installs the `__o` object; its last value, `true`, is what open_page checks. The
// arrow functions keep `this` on `__o`, so the replaced setTimeout and clearTimeout share its
// `timers` array. A timer's id is its position plus one: the first push returns 1, and clearing id
// 1 marks entry 0 dead. Entries stay in the array after they fire or are cleared, which keeps
// later ids valid. run() collects the due timers before calling them, so one that a callback
// starts with the same delay waits for the next run().
constexpr const char* kOmniHelpers = R"JS(
window.__o = {
  timers: [],
  node(sel) { const n = document.querySelector(sel); if (!n) throw new Error('no ' + sel); return n; },
  // Records the page's timers instead of running them; run(ms) fires the live ones of that delay.
  fakeTimers() {
    window.setTimeout = (fn, ms) => (this.timers.push({ fn, ms, live: true }), this.timers.length);
    window.clearTimeout = (id) => { if (this.timers[id - 1]) this.timers[id - 1].live = false; };
  },
  pending(ms) { return this.timers.filter((t) => t.live && t.ms === ms).length; },
  run(ms) {
    const due = this.timers.filter((t) => t.live && t.ms === ms);
    for (const t of due) { t.live = false; t.fn(); }
    return due.length;
  },
  focusOmni() { this.node('#omni-input').focus(); return document.activeElement.id; },
  // Types as the user does: the field's text changes, then an input event follows.
  type(text, sel) {
    const field = this.node(sel || '#omni-input');
    field.value = text;
    field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText' }));
    return true;
  },
  // A keydown on the element; true when the page prevented its default.
  key(init, sel) {
    const target = this.node(sel || '#omni-input');
    const e = new KeyboardEvent('keydown', Object.assign({ bubbles: true, cancelable: true }, init));
    return !target.dispatchEvent(e);
  },
  click(sel, init) {
    const e = new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, button: 0 }, init));
    return !this.node(sel).dispatchEvent(e);
  },
  iconOf(node) {
    const svg = node.querySelector('svg.icon');
    if (!svg) return '';
    const t = document.createElement('template');
    for (const name of ['search', 'arrow', 'star', 'history', 'lock', 'unlock', 'mask', 'duck']) {
      t.innerHTML = KV.icon(name);
      if (t.content.firstChild.innerHTML === svg.innerHTML) return name;
    }
    return '?';
  },
  // The rows as drawn: [icon, title, note, kind label, highlighted].
  rows() {
    return [...document.querySelectorAll('#suggest-list .srow')].map((n) => [
      this.iconOf(n), (n.querySelector('.s-title') || {}).textContent || '',
      (n.querySelector('.s-note') || {}).textContent || '',
      (n.querySelector('.s-kind') || {}).textContent || '',
      n.getAttribute('aria-selected') === 'true']);
  },
  shown(sel) { const n = this.node(sel); return !n.hidden && getComputedStyle(n).display !== 'none'; },
  field() { return this.node('#omni-input').value; }
};
true
)JS";

json tab_json(int id, const std::string& url, json extra = json::object()) {
  json tab = {{"back", false},   {"bookmarked", false},
              {"forward", false}, {"host", ""},
              {"id", id},         {"loading", false},
              {"newtab", false},  {"private", false},
              {"secure", url.rfind("https://", 0) == 0},
              {"title", ""},      {"url", url},
              {"zoom", 1.0}};
  // Merged last, so `extra` wins over the defaults: {"zoom", 1.25} replaces 1.0, and a test could
  // override even the derived `secure`.
  tab.update(extra);
  return tab;
}

// The kind is passed through unchecked, which lets a test send one the page does not know, such as
// "nonsense".
json local_item(const std::string& kind, const std::string& title, const std::string& url) {
  return {{"kind", kind}, {"title", title}, {"url", url}};
}

// One message carries one of the two lists, under the key given by `member`. A complete answer to
// a request is therefore two messages with the same `seq`, and a test picks their order.
json suggest_answer(int seq, const char* member, json list) {
  return {{"t", "suggest"}, {"seq", seq}, {member, std::move(list)}};
}

class OmniboxPageTest : public PageHarness {
 protected:
  // A fatal assertion in the base SetUp returns from that function alone, hence the check before
  // going on. The language is fixed because the tests compare English labels such as "Open site";
  // the right-to-left test replaces it before it opens the page.
  void SetUp() override {
    PageHarness::SetUp();
    if (HasFatalFailure()) return;
    app_.settings.ui_lang = "en";
    app_.settings.favicons = false;
  }

  // The page with one https tab, its timers recorded, and nothing posted yet.
  void open_page(json tab = tab_json(1, "https://start.test/")) {
    open("chrome.html");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(eval(kOmniHelpers), true);
    // Under a display without a window manager the window never becomes active; the page is
    // told it has the focus, as it has while the user types.
    ASSERT_EQ(eval("document.hasFocus = () => true, true"), true);
    ASSERT_EQ(eval(kKeepWindowFocus), true);
    recv(state({std::move(tab)}, 1));
    ASSERT_EQ(eval("__o.fakeTimers(), true"), true);
    settle();
  }

  // Starts from the real state built from `app_`, so settings and bookmarks have their true form,
  // then replaces the tabs and the active id. `active` is json rather than int so that a test can
  // pass null for "no tab".
  json state(std::vector<json> tabs, json active) {
    json s = build_ui_state(app_);
    s["tabs"] = std::move(tabs);
    s["active"] = std::move(active);
    return s;
  }

  // Focuses the field, types `text` and lets the typing pause run out; the "suggest" sent.
  json type_and_pause(const std::string& text) {
    // Focusing a field that already has the focus changes nothing, so the helper can be called
    // repeatedly in one test.
    EXPECT_EQ(eval("__o.focusOmni()"), "omni-input");
    eval("__o.type(" + json(text).dump() + ")");
    // Expecting exactly 1 also proves that no second live 90 ms timer was left over from earlier
    // typing.
    EXPECT_EQ(eval("__o.run(90)"), 1);
    // This drains the other messages too, among them the request for the float overlay. A later
    // settle() in the calling test therefore starts after the box has opened, and sees just what
    // the test does next.
    std::vector<json> sent = settle();
    for (const json& m : sent) {
      if (m.value("t", "") == "suggest") return m;
    }
    ADD_FAILURE() << "no suggest sent for " << text;
    return nullptr;
  }

  json rows() { return eval("__o.rows()"); }

  AppState app_;
};

// The field's text is selected a frame after a click focuses it (the click has put the caret in
// by then), but not what was typed before that frame: selecting it made the next key replace it
// ("banana" arrived as "anana" when the frame came late). No other focus selects: the engine
// fires "focus" again when the view gets the keyboard, which came after the first key typed
// after Ctrl+L, and the next key replaced it ("127.0.0.1" arrived as "27.0.0.1").
TEST_F(OmniboxPageTest, KeysTypedBeforeTheNextFrameAreNotSelected) {
  open_page();
  const std::string after_two_frames =
      "window.__framed = false, requestAnimationFrame(() => requestAnimationFrame(() => { window.__framed = true; })), ";
  const std::string selection = "[__o.node('#omni-input').selectionStart, __o.node('#omni-input').selectionEnd]";
  const std::string press = "__o.node('#omni-input').dispatchEvent(new MouseEvent('mousedown', {bubbles: true})), ";
  const std::string release = "__o.node('#omni-input').dispatchEvent(new MouseEvent('mouseup', {bubbles: true})), ";
  ASSERT_EQ(eval(press + "__o.focusOmni(), __o.type('b'), " + release + after_two_frames + "true"), true);
  ASSERT_TRUE(eval_until("window.__framed", true));
  EXPECT_EQ(eval(selection), json::array({1, 1}));
  EXPECT_EQ(eval("__o.field()"), "b");

  // Clicked with nothing typed, the whole address is selected, ready to be replaced.
  ASSERT_EQ(eval("__o.node('#omni-input').blur(), __o.run(150), true"), true);
  recv(state({tab_json(1, "https://start.test/")}, 1));
  ASSERT_EQ(eval(press + "__o.focusOmni(), " + release + after_two_frames + "true"), true);
  ASSERT_TRUE(eval_until("window.__framed", true));
  EXPECT_EQ(eval(selection), json::array({0, 19}));

  // Ctrl+L selects at once; the first key replaces the address; the view's own focus event
  // that follows selects nothing.
  ASSERT_EQ(eval("__o.node('#omni-input').blur(), __o.run(150), true"), true);
  recv({{"t", "action"}, {"a", "focusOmnibox"}});
  EXPECT_EQ(eval(selection), json::array({0, 19}));
  ASSERT_EQ(eval("__o.type('1'), __o.node('#omni-input').setSelectionRange(1, 1), "
                 "__o.node('#omni-input').dispatchEvent(new FocusEvent('focus')), " + after_two_frames + "true"),
            true);
  ASSERT_TRUE(eval_until("window.__framed", true));
  EXPECT_EQ(eval(selection), json::array({1, 1}));
  EXPECT_EQ(eval("__o.field()"), "1");
}

TEST_F(OmniboxPageTest, FirstRowIsAnAddressOrASearchForTheTypedText) {
  open_page();
  EXPECT_EQ(eval("__o.focusOmni()"), "omni-input");
  struct Case {
    const char* typed;
    const char* icon;   // "arrow" for an address, "search" for a search
    const char* title;  // the trimmed text
    const char* note;
  };
  const Case cases[] = {
      {"example.test", "arrow", "example.test", "Open site"},
      {"example", "search", "example", "DuckDuckGo search"},
      {"hello world", "search", "hello world", "DuckDuckGo search"},
      {"localhost:8080/x", "arrow", "localhost:8080/x", "Open site"},
      {"LOCALHOST", "arrow", "LOCALHOST", "Open site"},
      {"localhost.", "search", "localhost.", "DuckDuckGo search"},
      {"ftp://x", "arrow", "ftp://x", "Open site"},
      {"HTTPS://Example.TEST/a b", "search", "HTTPS://Example.TEST/a b", "DuckDuckGo search"},
      {"a.b1", "search", "a.b1", "DuckDuckGo search"},
      {"sub.my-site.test:8443/path?q=1", "arrow", "sub.my-site.test:8443/path?q=1", "Open site"},
      {"bücher.example", "arrow", "bücher.example", "Open site"},
      {"  news  ", "search", "news", "DuckDuckGo search"},
      {"1.2.3.4", "search", "1.2.3.4", "DuckDuckGo search"},
  };
  // The cases type over one another in the same focused field and no answer is ever delivered, so
  // the single expected row comes from the page alone. Its last two values are an empty kind label
  // and the highlight.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    eval("__o.type(" + json(c.typed).dump() + ")");
    EXPECT_EQ(rows(), json::array({json::array({c.icon, c.title, c.note, "", true})}));
    EXPECT_EQ(eval("__o.shown('#suggest')"), true) << "the box is drawn before any answer";
  }
}

TEST_F(OmniboxPageTest, TypingPausesSendOneNumberedRequestWithTheUntrimmedText) {
  open_page();
  EXPECT_EQ(eval("__o.focusOmni()"), "omni-input");
  // Four input events in one script, with no timer run between them, stand for four quick
  // keystrokes.
  eval("for (const text of ['g', 'gi', 'git', 'git ']) __o.type(text); true");
  EXPECT_EQ(eval("__o.pending(90)"), 1) << "each keystroke restarts the pause";
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"overlay","mode":"float","keepFocus":true})")})
      << "the box asks for the float overlay once and nothing is requested during typing";
  EXPECT_EQ(eval("__o.run(90)"), 1);
  // The number counts requests, not keystrokes: four events led to seq 1. The trailing space of
  // "git " is kept in the query, although the first row shows the trimmed text.
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"suggest","q":"git ","seq":1})")});

  eval("__o.type('gith')");
  eval("__o.run(90)");
  // No overlay message comes with the second request, because the box is already open.
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"suggest","q":"gith","seq":2})")});

  // Emptying the field closes the box, forgets the answers and requests nothing.
  eval("__o.type('gith'), __o.type('   ')");
  // The blank text cancels the pause that the "gith" just before it had started, so 0 timers are
  // pending and request 3 is not sent.
  EXPECT_EQ(eval("[__o.pending(90), __o.shown('#suggest'), __o.shown('#layer')]"),
            json::parse("[0, false, false]"));
  // `keepFocus` is true here because the user is still in the field; closing the box with Enter or
  // Escape sends false.
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"overlay","mode":"none","keepFocus":true})")});
}

TEST_F(OmniboxPageTest, AnswersOfTheLatestRequestMergeAndOlderOnesAreDropped) {
  open_page();
  ASSERT_EQ(type_and_pause("git"), json::parse(R"({"t":"suggest","q":"git","seq":1})"));
  // The remote answer may come first; the local one then merges with it.
  recv(suggest_answer(1, "remote", {"Git", "git clone", "github"}));
  recv(suggest_answer(1, "local", {local_item("bookmark", "GitHub", "https://github.test/"),
                                   local_item("history", "", "https://www.gitlab.test/x"),
                                   local_item("history", "GitHub again", "https://github.test/"),
                                   local_item("nonsense", "Bad", "https://bad.test/")}));
  const json merged = json::parse(R"([
    ["search", "git", "DuckDuckGo search", "", true],
    ["star", "GitHub", "github.test/", "Bookmark", false],
    ["history", "gitlab.test", "gitlab.test/x", "History", false],
    ["search", "git clone", "", "", false],
    ["search", "github", "", "", false]])");
  EXPECT_EQ(rows(), merged) << "the typed text's own case-insensitive twin and repeated URLs are dropped";

  // Answers for an older number, or for none yet, change nothing.
  recv(suggest_answer(0, "remote", {"stale"}));
  // Request 2 has not been sent yet. Had this empty list been accepted, the two local rows would
  // have disappeared, so the unchanged rows prove that it was ignored.
  recv(suggest_answer(2, "local", json::array()));
  EXPECT_EQ(rows(), merged);

  // Typing filters the local items at once; the remote phrases stay until the next answer.
  eval("__o.type('gitl')");
  // "GitHub" does not contain "gitl" and goes, while the untitled item stays because its address
  // matches. The phrase "Git" comes back: it was hidden only as a twin of the typed "git", so the
  // page must keep the full remote list and drop twins anew for the current text.
  EXPECT_EQ(rows(), json::parse(R"([
    ["search", "gitl", "DuckDuckGo search", "", true],
    ["history", "gitlab.test", "gitlab.test/x", "History", false],
    ["search", "Git", "", "", false],
    ["search", "git clone", "", "", false],
    ["search", "github", "", "", false]])"));
  eval("__o.run(90)");
  recv(suggest_answer(1, "remote", {"late for the first request"}));
  recv(suggest_answer(2, "remote", {"gitlab ci"}));
  // The three rows are the typed text, the local item kept from the first request and the new
  // phrase. The new remote list replaces the old phrases without waiting for its local
  // counterpart.
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_EQ(rows()[2][1], "gitlab ci");

  // Eleven candidates: ten rows.
  json many = json::array();
  // The typed text, two bookmarks and eight phrases make eleven. Rows 0 to 2 are the text and the
  // bookmarks, so "gitl 0" is row 3, "gitl 6" is row 9, and "gitl 7" is cut off.
  for (int i = 0; i < 8; ++i) many.push_back("gitl " + std::to_string(i));
  recv(suggest_answer(2, "remote", many));
  recv(suggest_answer(2, "local", {local_item("bookmark", "A gitl", "https://a.test/"),
                                   local_item("bookmark", "B gitl", "https://b.test/")}));
  const json ten = rows();
  ASSERT_EQ(ten.size(), 10u);
  EXPECT_EQ(ten[9][1], "gitl 6");

  // After the field loses its focus an answer is dropped.
  eval("document.getElementById('omni-input').blur(), true");
  // The number 2 is still the latest one, so the lost focus is the sole reason to drop this
  // answer.
  recv(suggest_answer(2, "remote", {"after blur"}));
  // The old rows can still be read because the 150 ms blur timer has not run yet; running it in
  // the next step is what closes the box.
  EXPECT_EQ(rows()[9][1], "gitl 6");
  EXPECT_EQ(eval("__o.run(150), [__o.shown('#suggest'), __o.field()]"),
            json::parse(R"([false, "https://start.test/"])"))
      << "once the blur settles the box closes and the field shows the tab again";
  // Back in the field, the phrases of the earlier visit are gone before the new answer comes.
  eval("__o.focusOmni(), __o.type('w'), true");
  EXPECT_EQ(rows(), json::parse(R"([["search", "w", "DuckDuckGo search", "", true]])"));
}

TEST_F(OmniboxPageTest, ArrowKeysWrapAndPutTheRowIntoTheField) {
  open_page();
  EXPECT_EQ(eval("__o.focusOmni()"), "omni-input");
  // false means that the default was not prevented, so the arrow key can still move the caret in
  // the field.
  EXPECT_EQ(eval("__o.key({key: 'ArrowDown'})"), false) << "without rows the key keeps its default";
  type_and_pause("ex");
  recv(suggest_answer(1, "local", {local_item("bookmark", "Example", "https://example.test/")}));
  recv(suggest_answer(1, "remote", {"exit"}));
  struct Case {
    const char* key;
    int selected;
    const char* field;
  };
  // The steps build on each other, starting from row 0. The rows are 0 "ex", 1 the bookmark and 2
  // "exit", so the highlight goes 0, 2, 1, 2, 0. Returning to row 0 must bring back the text the
  // user typed, which the page has to remember while the field shows other rows.
  const Case cases[] = {
      {"ArrowUp", 2, "exit"},                   // up on the first row goes to the last
      {"ArrowUp", 1, "https://example.test/"},  // a row with a URL puts the URL
      {"ArrowDown", 2, "exit"},
      {"ArrowDown", 0, "ex"},                   // down on the last goes back to the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " to " + std::to_string(c.selected));
    EXPECT_EQ(eval(std::string("__o.key({key: '") + c.key + "'})"), true);
    EXPECT_EQ(eval("__o.field()"), c.field);
    const json drawn = rows();
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i][4], static_cast<int>(i) == c.selected);
    // The real focus stays in the field, so this attribute is what tells assistive technology
    // which row is highlighted. Its number is the row's index, counted from 0.
    EXPECT_EQ(eval("document.getElementById('omni-input').getAttribute('aria-activedescendant')"),
              "suggest-opt-" + std::to_string(c.selected));
  }
  EXPECT_TRUE(settle().empty()) << "moving the highlight requests nothing";

  // Enter on the highlighted row chooses it: a row with a URL is opened, a phrase is searched.
  eval("__o.key({key: 'ArrowUp'}), __o.key({key: 'ArrowUp'})");
  EXPECT_EQ(eval("__o.key({key: 'Enter'})"), true);
  EXPECT_EQ(settle(), (std::vector<json>{json::parse(R"({"t":"overlay","mode":"none","keepFocus":false})"),
                                         json::parse(R"({"t":"open","url":"https://example.test/","newTab":false})")}));
  // The field returns to the tab's current address, not the chosen one: the tab changes when the
  // host sends a new state, and none has arrived here. The empty id means that the field has given
  // up the focus.
  EXPECT_EQ(eval("[__o.shown('#suggest'), document.activeElement.id, __o.field()]"),
            json::parse(R"([false, "", "https://start.test/"])"));
}

TEST_F(OmniboxPageTest, EnterSendsTheTrimmedTextAndAltEnterTheTextAsTypedInANewTab) {
  open_page();
  struct Case {
    const char* why;
    const char* typed;
    const char* key;
    std::vector<json> sent;
  };
  // Leaving the field closes the overlay before the navigation message is sent, so this message
  // comes first in the expected lists.
  const json leave = json::parse(R"({"t":"overlay","mode":"none","keepFocus":false})");
  // `sent` is the complete, ordered list of messages caused by the key. For blank text it is
  // empty, but the key must still be reported as handled, since the loop expects true from key()
  // in that case too.
  const Case cases[] = {
      {"Enter trims", "  news  ", "{key: 'Enter'}", {leave, json::parse(R"({"t":"go","input":"news","newTab":false})")}},
      {"Alt+Enter keeps the text", "  news  ", "{key: 'Enter', altKey: true}",
       {leave, json::parse(R"({"t":"go","input":"  news  ","newTab":true})")}},
      {"Enter on blank text does nothing", "   ", "{key: 'Enter'}", {}},
      {"Ctrl+Enter on the first row opens a new tab", "example.test", "{key: 'Enter', ctrlKey: true}",
       {leave, json::parse(R"({"t":"go","input":"example.test","newTab":true})")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(eval("__o.focusOmni()"), "omni-input");
    eval("__o.type(" + json(c.typed).dump() + ")");
    // Drops the overlay request caused by typing, so that the comparison below covers the key
    // alone.
    settle();
    EXPECT_EQ(eval(std::string("__o.key(") + c.key + ")"), true);
    EXPECT_EQ(settle(), c.sent);
    EXPECT_EQ(eval("__o.pending(90)"), 0) << "leaving the field drops the pending request";
    // The blank case leaves the focus in the field, so it is taken away here, and the blur timer
    // is run before the next case starts from a settled page.
    eval("document.activeElement && document.activeElement.blur(), __o.run(150), true");
    settle();
  }

  // A submission that does not come from a key (the form's own) goes the same way.
  eval("__o.focusOmni(), __o.type('x.test'), document.getElementById('omnibox').requestSubmit(), true");
  // Nothing was drained after typing, so overlay messages come before the navigation; that is why
  // just the last message is compared.
  const std::vector<json> sent = settle();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), json::parse(R"({"t":"go","input":"x.test","newTab":false})"));
}

TEST_F(OmniboxPageTest, ClickingARowChoosesItAndModifiersOpenANewTab) {
  open_page();
  struct Case {
    const char* why;
    int row;
    const char* init;
    json sent;
  };
  // Rows count from 0: the typed text, the history item, the phrase. A row with a URL sends "open"
  // with that URL, while the other two send "go" with their text. Ctrl, Meta and Alt each lead to
  // a new tab.
  const Case cases[] = {
      {"plain click on a URL row", 1, "{}", json::parse(R"({"t":"open","url":"https://ex.test/","newTab":false})")},
      {"Ctrl on a URL row", 1, "{ctrlKey: true}", json::parse(R"({"t":"open","url":"https://ex.test/","newTab":true})")},
      {"Meta on a phrase", 2, "{metaKey: true}", json::parse(R"({"t":"go","input":"exit","newTab":true})")},
      {"Alt on the typed text", 0, "{altKey: true}", json::parse(R"({"t":"go","input":"ex","newTab":true})")},
      {"plain click on a phrase", 2, "{}", json::parse(R"({"t":"go","input":"exit","newTab":false})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The page's request number grows with each case, so it is read from the message; answers with
    // a fixed number would be dropped from the second case on.
    const int seq = type_and_pause("ex")["seq"];
    recv(suggest_answer(seq, "local", {local_item("history", "Ex", "https://ex.test/")}));
    recv(suggest_answer(seq, "remote", {"exit"}));
    ASSERT_EQ(rows().size(), 3u);
    // nth-child counts from 1, hence the +1. The press is dispatched on the title inside the row,
    // so it has to bubble to be handled. A result of false means that the default was prevented,
    // and that default is what would move the focus away from the field.
    EXPECT_EQ(eval("__o.node('#suggest-list .srow:nth-child(" + std::to_string(c.row + 1) +
                   ") .s-title').dispatchEvent(new MouseEvent('mousedown', {bubbles: true, cancelable: true}))"),
              false)
        << "a press on a row keeps the focus in the field";
    eval(std::string("__o.click('#suggest-list .srow:nth-child(") + std::to_string(c.row + 1) + ")', " +
         c.init + ")");
    const std::vector<json> sent = settle();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), c.sent);
    EXPECT_EQ(eval("__o.shown('#suggest')"), false);
  }
}

TEST_F(OmniboxPageTest, EscapeRestoresTheTabAddressAndLeavesTheField) {
  open_page();
  type_and_pause("half typed");
  EXPECT_EQ(eval("__o.shown('#suggest')"), true);
  EXPECT_EQ(eval("__o.key({key: 'Escape'})"), true);
  // "half typed" is discarded, and the empty id shows that no identified element, the field
  // included, has the focus.
  EXPECT_EQ(eval("[__o.shown('#suggest'), __o.field(), document.activeElement.id]"),
            json::parse(R"([false, "https://start.test/", ""])"));
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"overlay","mode":"none","keepFocus":false})")});
  // A state that arrives while the user types leaves the text alone.
  eval("__o.focusOmni(), __o.type('typing'), true");
  recv(state({tab_json(1, "https://moved.test/")}, 1));
  EXPECT_EQ(eval("__o.field()"), "typing");
  // Escape shows moved.test, not start.test: the state that came during typing was taken in, and
  // merely kept out of the field.
  EXPECT_EQ(eval("__o.key({key: 'Escape'}), __o.field()"), "https://moved.test/");
  // When the window has lost the focus meanwhile, the next state closes the box and shows the tab.
  eval("__o.focusOmni(), __o.type('typing'), document.hasFocus = () => false, true");
  // Clears the overlay messages of the steps above, so the last check sees just what the state
  // causes.
  settle();
  recv(state({tab_json(1, "https://moved.test/")}, 1));
  EXPECT_EQ(eval("[__o.field(), __o.shown('#suggest')]"), json::parse(R"(["https://moved.test/", false])"));
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"overlay","mode":"none","keepFocus":true})")});
}

TEST_F(OmniboxPageTest, HostileSuggestionTextsAreShownAsText) {
  open_page();
  const std::string hostile = "<img src=x onerror=\"window.ipc.postMessage('pwned')\"><b>bold</b> & 'q'";
  type_and_pause("<img");
  recv(suggest_answer(1, "local", {local_item("bookmark", hostile, "https://h.test/<script>x</script>"),
                                   local_item("history", "", "javascript:window.ipc.postMessage('pwned')")}));
  recv(suggest_answer(1, "remote", {hostile + " phrase"}));
  const json drawn = rows();
  // The rows are the typed text, the two local items and the phrase. Neither the title nor the
  // address of the second local item contains "<img", yet its row is expected: an answer to the
  // current text is drawn without the filter that applies when typing goes on.
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0][1], "<img");
  EXPECT_EQ(drawn[1][1], hostile);
  EXPECT_EQ(drawn[1][2], "h.test/<script>x</script>");
  // An https address loses its scheme in the note, as in the row above; this one is shown in full.
  EXPECT_EQ(drawn[2][2], "javascript:window.ipc.postMessage('pwned')");
  EXPECT_EQ(drawn[3][1], hostile + " phrase");
  // Had the texts been parsed as markup, these elements would exist. Images with the favicon class
  // are left out of the count because they belong to the page's own rows.
  EXPECT_EQ(eval("document.querySelectorAll('#suggest b, #suggest script, #suggest img:not(.favicon)').length"), 0);
  eval("__o.run(150), true");
  settle();
  // The error event of an image fires later than the drawing, so the messages are searched after
  // settle(). The raw strings are used, so the word is found wherever it stands in a message.
  for (const std::string& raw : posted_) EXPECT_EQ(raw.find("pwned"), std::string::npos) << raw;
}

TEST_F(OmniboxPageTest, SuggestionBoxPlacementAndFootLine) {
  open_page();
  type_and_pause("box");
  // The box is centred: the page is 1000 px wide, and 120 px on each side leave 760.
  EXPECT_EQ(eval("(() => { const r = __o.node('#suggest').getBoundingClientRect();"
                 " return [r.top, r.left, r.width]; })()"),
            json::parse("[84, 120, 760]"));
  EXPECT_EQ(eval("[__o.iconOf(__o.node('#suggest-foot')), __o.node('#suggest-foot').textContent]"),
            json::parse(R"(["duck", "Private search by DuckDuckGo"])"));
  EXPECT_EQ(eval("[__o.node('#omni-input').getAttribute('aria-expanded'), "
                 "__o.node('#suggest-list').getAttribute('role'), __o.node('.srow').getAttribute('role')]"),
            json::parse(R"(["true", "listbox", "option"])"));
  // In a narrow window the box keeps 20 px on each side.
  view_->set_bounds(platform::Rect{0, 0, 600, kWindowHeight});
  // The new size reaches the page with a delay, so the test waits for it before measuring.
  EXPECT_TRUE(eval_until("window.innerWidth", 600));
  eval("__o.type('boxe')");
  // 600 px less 20 on each side gives 560.
  EXPECT_EQ(eval("(() => { const r = __o.node('#suggest').getBoundingClientRect(); return [r.left, r.width]; })()"),
            json::parse("[20, 560]"));
}

// Regression: with the bookmarks bar shown, the first (highlighted) row lay under the bar.
TEST_F(OmniboxPageTest, TheFirstRowIsClearOfTheBookmarksBar) {
  // Both values must be set before open_page(), which builds the first state from `app_`.
  app_.settings.bookmarks_bar = true;
  app_.store.bookmarks = {Bookmark{"https://b.test/", "B", 1}};
  open_page();
  ASSERT_EQ(eval("__o.shown('#bookmarks-bar')"), true);
  type_and_pause("box");
  // The box shows once the host's picture of the tab is in place.
  recv({{"t", "snapshot"}, {"src", "data:image/jpeg;base64,/9j/"}, {"width", 1000}});
  // Asks which element is on top 3 px below the row's upper edge, where a bar above would overlap
  // it first. The hit may be a child of the row, so closest() climbs to the row itself; an element
  // covering it would lead to another result.
  EXPECT_EQ(eval("(() => { const row = __o.node('.srow'); const r = row.getBoundingClientRect();"
                 " const hit = document.elementFromPoint(r.left + r.width / 2, r.top + 3);"
                 " return !!hit && hit.closest('.srow') === row; })()"),
            true);
}

// Regression: in a right-to-left interface an address row read "hello.html/127.0.0.1:44801".
TEST_F(OmniboxPageTest, AddressesReadLeftToRightInARightToLeftInterface) {
  app_.settings.ui_lang = "ar";
  open_page();
  ASSERT_EQ(eval("document.documentElement.dir"), "rtl");
  const json sent = type_and_pause("hel");
  // The title is Arabic, so it cannot match "hel"; the address does, through "hello.html".
  recv(suggest_answer(sent["seq"].get<int>(), "local",
                      {local_item("history", "\u0645\u0631\u062D\u0628\u0627", "http://127.0.0.1:44801/hello.html")}));
  // The first character of the address is drawn left of its last one.
  EXPECT_EQ(eval("(() => { const n = [...document.querySelectorAll('.srow .s-note')]"
                 ".find((e) => e.textContent === '127.0.0.1:44801/hello.html'); if (!n) return 'missing';"
                 " const t = n.firstChild, r = document.createRange();"
                 " r.setStart(t, 0); r.setEnd(t, 1); const first = r.getBoundingClientRect().left;"
                 " r.setStart(t, t.length - 1); r.setEnd(t, t.length); const last = r.getBoundingClientRect().left;"
                 " return first < last; })()"),
            true);
}

TEST_F(OmniboxPageTest, BadgeStarAndZoomChipFollowTheActiveTab) {
  open_page();
  struct Case {
    const char* why;
    json tab;  // null: no tab
    double default_zoom;
    const char* badge_class;
    const char* badge_icon;
    const char* badge_title;
    bool star_shown;
    const char* star_title;
    const char* zoom;  // empty: chip hidden
  };
  // The chip compares the tab's zoom with the default, not with 100%: 1.5 is hidden at a default
  // of 1.5, while 1.0 is then shown as "100%". A difference of 0.0005 counts as equal. For a
  // private tab the class and icon change, but the title still tells whether the connection is
  // secure.
  const Case cases[] = {
      {"https page", tab_json(1, "https://s.test/"), 1, "secure", "lock", "Connection is secure", true,
       "Add bookmark", ""},
      {"http page, bookmarked", tab_json(1, "http://i.test/", {{"bookmarked", true}}), 1, "insecure", "unlock",
       "Connection is not secure", true, "Remove bookmark", ""},
      {"local file: no star", tab_json(1, "file:///c:/x.txt"), 1, "insecure", "unlock",
       "Connection is not secure", false, "Add bookmark", ""},
      {"private page", tab_json(1, "https://p.test/", {{"private", true}}), 1, "private", "mask",
       "Connection is secure", false, "Add bookmark", ""},
      {"new-tab page", tab_json(1, "", {{"newtab", true}}), 1, "", "search", "", false, "Add bookmark", ""},
      {"no tab", nullptr, 1, "", "search", "", false, "Add bookmark", ""},
      {"zoom within 0.001 of the default", tab_json(1, "https://s.test/", {{"zoom", 1.0005}}), 1, "secure", "lock",
       "Connection is secure", true, "Add bookmark", ""},
      {"zoom 1.25", tab_json(1, "https://s.test/", {{"zoom", 1.25}}), 1, "secure", "lock", "Connection is secure",
       true, "Add bookmark", "125%"},
      {"zoom at a default of 1.5", tab_json(1, "https://s.test/", {{"zoom", 1.5}}), 1.5, "secure", "lock",
       "Connection is secure", true, "Add bookmark", ""},
      {"default zoom against a default of 1.5", tab_json(1, "https://s.test/"), 1.5, "secure", "lock",
       "Connection is secure", true, "Add bookmark", "100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Set before state() is called, since the default zoom reaches the page through the state
    // built from `app_`.
    app_.settings.default_zoom = c.default_zoom;
    if (c.tab.is_null()) recv(state({}, nullptr));
    else recv(state({c.tab}, 1));
    // iconOf() names an icon by comparing the drawn svg with what KV.icon() produces, so a drawing
    // outside its list gives '?' and fails here.
    EXPECT_EQ(eval("(() => { const b = __o.node('#omni-badge');"
                   " return [b.className, __o.iconOf(b), b.title]; })()"),
              json({c.badge_class, c.badge_icon, c.badge_title}));
    EXPECT_EQ(eval("[__o.shown('#omni-star'), __o.node('#omni-star').title]"), json({c.star_shown, c.star_title}));
    EXPECT_EQ(eval("__o.shown('#omni-zoom') ? __o.node('#omni-zoom').textContent : ''"), c.zoom);
  }
  // No settle() was called inside the loop, so this covers the whole table.
  EXPECT_TRUE(settle().empty()) << "drawing the bar sends nothing";

  // The star asks for the bookmark and confirms at once only when adding; the chip resets.
  app_.settings.default_zoom = 1;
  recv(state({tab_json(1, "https://s.test/", {{"zoom", 2.0}})}, 1));
  eval("__o.click('#omni-star'), __o.click('#omni-zoom'), true");
  EXPECT_EQ(settle(), (std::vector<json>{json::parse(R"({"t":"key","a":"bookmark"})"),
                                         json::parse(R"({"t":"zoom","dir":0})")}));
  EXPECT_EQ(eval("__o.node('#toast').textContent"), "Added to bookmarks");
  // The toast appears at once, but the star is not lit until a state from the host reports the tab
  // as bookmarked.
  EXPECT_EQ(eval("__o.node('#omni-star').classList.contains('on')"), false);
  // Emptied by hand, so that a toast written when removing the bookmark would be noticed below.
  eval("__o.node('#toast').textContent = ''");
  recv(state({tab_json(1, "https://s.test/", {{"bookmarked", true}})}, 1));
  eval("__o.click('#omni-star'), true");
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"key","a":"bookmark"})")});
  // The star is still lit after the click for the same reason: no new state has arrived yet.
  EXPECT_EQ(eval("[__o.node('#toast').textContent, __o.node('#omni-star').classList.contains('on')]"),
            json::parse(R"(["", true])"));
}

TEST_F(OmniboxPageTest, BadgeOpensTheSitePanelForSiteTabsOnly) {
  // Opened with its own address, so that the first siteInfo request can be told from the one sent
  // after the tab moves on.
  open_page(tab_json(1, "https://s.test/"));
  eval("__o.click('#omni-badge'), true");
  EXPECT_EQ(settle(), (std::vector<json>{json::parse(R"({"t":"overlay","mode":"drawer","keepFocus":true})"),
                                         json::parse(R"({"t":"siteInfo","url":"https://s.test/"})")}));
  EXPECT_EQ(eval("__o.node('#omni-badge').classList.contains('open')"), true);
  // The tab moves on: the panel asks again for the new address; an http page has nothing to ask.
  recv(state({tab_json(1, "https://other.test/")}, 1));
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"siteInfo","url":"https://other.test/"})")});
  recv(state({tab_json(1, "http://plain.test/")}, 1));
  EXPECT_TRUE(settle().empty());
  // The panel stayed open on the http page, so this click closes it. The new-tab check below
  // therefore starts with the panel closed, and its silence means that nothing was opened.
  eval("__o.click('#omni-badge'), true");
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"overlay","mode":"none","keepFocus":false})")});
  // The new-tab page has no site to describe.
  recv(state({tab_json(1, "", {{"newtab", true}})}, 1));
  eval("__o.click('#omni-badge'), true");
  EXPECT_TRUE(settle().empty());
}

// Derives from the omnibox fixture to reuse open_page() and the recorded timers. status() returns
// the text and the class as a pair; the class is "none" when there are no results and empty
// otherwise.
class FindBarTest : public OmniboxPageTest {
 protected:
  json status() { return eval("[__o.node('#find-status').textContent, __o.node('#find-status').className]"); }
};

TEST_F(FindBarTest, OpeningTypingAndStepsSendFindMessages) {
  open_page();
  // Ctrl+F opens the bar and focuses its field; an empty field searches nothing yet.
  EXPECT_EQ(eval("__o.key({key: 'f', ctrlKey: true}, 'body')"), true);
  EXPECT_EQ(eval("[__o.shown('#findbar'), document.activeElement.id]"), json::parse(R"([true, "find-input"])"));
  EXPECT_TRUE(settle().empty());

  eval("__o.type('ab', '#find-input'), __o.type('abc', '#find-input')");
  // The find bar waits 120 ms and the address field 90, so run() can fire one pause without the
  // other.
  EXPECT_EQ(eval("__o.pending(120)"), 1) << "typing searches once after a pause";
  eval("__o.run(120)");
  struct Step {
    const char* why;
    const char* script;
    json sent;
  };
  const Step steps[] = {
      {"Enter: forwards", "__o.key({key: 'Enter'}, '#find-input')", json::parse(R"({"t":"find","q":"abc","back":false})")},
      {"Shift+Enter: backwards", "__o.key({key: 'Enter', shiftKey: true}, '#find-input')",
       json::parse(R"({"t":"find","q":"abc","back":true})")},
      {"up button", "__o.click('#find-prev')", json::parse(R"({"t":"find","q":"abc","back":true})")},
      {"down button", "__o.click('#find-next')", json::parse(R"({"t":"find","q":"abc","back":false})")},
      {"F3 while shown", "__o.key({key: 'F3'}, 'body')", json::parse(R"({"t":"find","q":"abc","back":false})")},
      {"Shift+F3 while shown", "__o.key({key: 'F3', shiftKey: true}, 'body')",
       json::parse(R"({"t":"find","q":"abc","back":true})")},
  };
  // Takes the message of the typing pause out of the queue before the loop, where a step must
  // produce exactly one message.
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"find","q":"abc","back":false})")});
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    eval(std::string(s.script) + ", true");
    EXPECT_EQ(settle(), std::vector<json>{s.sent});
  }

  // Escape in the field closes the bar; the text stays and reopening searches it at once.
  EXPECT_EQ(eval("__o.key({key: 'Escape'}, '#find-input')"), true);
  EXPECT_EQ(eval("__o.shown('#findbar')"), false);
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"findClose"})")});
  EXPECT_EQ(eval("__o.key({key: 'F3'}, 'body')"), true) << "F3 with the bar hidden opens it";
  EXPECT_EQ(eval("[__o.shown('#findbar'), __o.node('#find-input').value]"), json::parse(R"([true, "abc"])"));
  // No timer was run here, so reopening with text in the field searches without the typing pause.
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"find","q":"abc","back":false})")});
  eval("__o.click('#find-close'), true");
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"findClose"})")});
  // Escape on the page closes the bar when nothing else is open.
  eval("__o.key({key: 'f', ctrlKey: true}, 'body'), document.activeElement.blur(), __o.key({key: 'Escape'}, 'body')");
  EXPECT_EQ(settle(), (std::vector<json>{json::parse(R"({"t":"find","q":"abc","back":false})"),
                                         json::parse(R"({"t":"findClose"})")}));
}

TEST_F(FindBarTest, MatchPositionFollowsTheDirectionOfEachStep) {
  open_page();
  eval("__o.key({key: 'f', ctrlKey: true}, 'body'), __o.type('abc', '#find-input'), __o.run(120)");
  struct Step {
    const char* why;
    const char* action;  // what the user does before the host's answer
    bool found;
    int total;
    const char* text;
    const char* css;
  };
  // The host reports just `found` and `total`; the page works out the position from the direction
  // of the step. The rows depend on each other: after "5/5" a step back would give 4, and a new
  // total of 3 caps it to "3/3". After "No results" the count starts again at 1, although the
  // action was a step forwards.
  const Step steps[] = {
      {"a new text shows the first match", "", true, 5, "1/5", ""},
      {"forwards", "next", true, 5, "2/5", ""},
      {"backwards", "prev", true, 5, "1/5", ""},
      {"backwards from 1 wraps to the total", "prev", true, 5, "5/5", ""},
      {"forwards from the total wraps to 1", "next", true, 5, "1/5", ""},
      {"backwards wraps again", "prev", true, 5, "5/5", ""},
      {"a smaller total caps the shown position", "prev", true, 3, "3/3", ""},
      {"nothing found", "next", false, 0, "No results", "none"},
      {"found again starts from the first", "next", true, 5, "1/5", ""},
      {"a new text", "type:abcd", true, 2, "1/2", ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    const std::string action = s.action;
    if (action == "next") eval("__o.click('#find-next')");
    if (action == "prev") eval("__o.click('#find-prev')");
    // substr(5) cuts off "type:". The pause has to be run as well, because the new text is not
    // searched before it ends.
    if (action.rfind("type:", 0) == 0) eval("__o.type(" + json(action.substr(5)).dump() + ", '#find-input'), __o.run(120)");
    // The answer must follow the action: the step sets the direction, and the expected status is
    // read once the answer is in.
    recv({{"t", "found"}, {"found", s.found}, {"total", s.total}});
    EXPECT_EQ(status(), json({s.text, s.css}));
  }
  // An empty field shows nothing, whatever the answer.
  eval("__o.type('', '#find-input'), __o.run(120)");
  // The same answer gives "No results" when the field has text, as in the table above.
  recv({{"t", "found"}, {"found", false}, {"total", 0}});
  EXPECT_EQ(status(), json({"", ""}));

  // Closing clears the status; the reopened bar counts its text again from the first match.
  eval("__o.type('abc', '#find-input'), __o.run(120)");
  recv({{"t", "found"}, {"found", true}, {"total", 5}});
  eval("__o.click('#find-next')");
  recv({{"t", "found"}, {"found", true}, {"total", 5}});
  // Moving to 2 first gives the last check its meaning: "1/5" after reopening can then come only
  // from a fresh count.
  EXPECT_EQ(status(), json({"2/5", ""}));
  eval("__o.click('#find-close')");
  EXPECT_EQ(status(), json({"", ""}));
  recv({{"t", "found"}, {"found", true}, {"total", 5}});
  EXPECT_EQ(status(), json({"", ""})) << "a late answer for a closed bar is dropped";
  eval("__o.key({key: 'f', ctrlKey: true}, 'body')");
  // Reopening searches the kept text again, and this stands for the host's answer to it.
  recv({{"t", "found"}, {"found", true}, {"total", 5}});
  EXPECT_EQ(status(), json({"1/5", ""}));
}

// Regression: the bar sat 150 px from the right edge whatever the toolbar held, over the
// downloads button (and, not mirrored, over the home button in Arabic).
TEST_F(FindBarTest, BarSitsClearOfEveryToolbarButtonOnTheInterfacesEndSide) {
  // [top, height, width, gap to the toolbar's buttons on the inline-end side, buttons it covers].
  constexpr const char* kPlace = R"JS((() => {
    const bar = __o.node('#findbar').getBoundingClientRect();
    const tools = __o.node('#open-menu').parentElement.getBoundingClientRect();
    const rtl = document.documentElement.dir === 'rtl';
    const covered = [...document.querySelectorAll('#navbar .group > button')].filter((b) => {
      const r = b.getBoundingClientRect();
      return r.width > 0 && r.left < bar.right && r.right > bar.left;
    }).map((b) => b.id);
    return [bar.top, bar.height, Math.round(bar.width),
            Math.round(rtl ? bar.left - tools.right : tools.left - bar.right), covered];
  })())JS";
  struct Case {
    const char* label;
    const char* lang;
    bool extensions;  // the extensions button shows
    bool update;      // the update pill shows
  };
  const Case cases[] = {{"plain", "en", false, false},
                        {"extensions button", "en", true, false},
                        {"update pill and extensions", "en", true, true},
                        {"right to left", "ar", true, false},
                        {"right to left with the pill", "ar", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    app_.settings.ui_lang = c.lang;
    app_.update_state = c.update ? json{{"status", "ready"}, {"version", "9.9"}} : json{{"status", "idle"}};
    open_page();
    if (c.extensions) {
      recv({{"t", "extensions"}, {"supported", true}, {"status", "idle"}, {"catalog", json::array()},
            {"installed", json::array()}, {"busy", json::array()}, {"open", nullptr}});
    }
    eval("__o.key({key: 'f', ctrlKey: true}, 'body')");
    EXPECT_TRUE(eval_until(kPlace, json::parse(R"([46, 36, 340, 10, []])"))) << eval(kPlace);
    // A narrow page: the bar spans the address field, between the two groups of buttons.
    view_->set_bounds(platform::Rect{0, 0, 700, kWindowHeight});
    EXPECT_TRUE(eval_until("window.innerWidth", 700));
    const json narrow = eval(kPlace);
    EXPECT_EQ(narrow[3], 10) << narrow;
    EXPECT_EQ(narrow[4], json::array()) << narrow;
    EXPECT_EQ(eval("(() => { const r = __o.node('#findbar').getBoundingClientRect();"
                   " const f = __o.node('#omnibox').getBoundingClientRect();"
                   " return [r.left === f.left, r.right === f.right]; })()"), json({true, true}));
    TearDown();
    posted_.clear();
    taken_ = 0;
    SetUp();
  }
}

}  // namespace
}  // namespace kv::pages_test
