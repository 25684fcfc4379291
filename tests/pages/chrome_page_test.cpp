// The browser UI page (chrome.html) in the real engine, served by the real internal pages
// server: what it posts, how it draws the host's state, and how it answers the pointer and the
// keyboard. Host states are built by the host's own state builder wherever it can make them.
#include <fstream>
#include <sstream>

#include "main/app/app_state.h"
#include "main/tabs/layout.h"
#include "main/ui/ui_state.h"
#include "page_harness.h"

namespace kv::pages_test {
namespace {

// Small page-side helpers for dispatching events and reading the tab strip back.
constexpr const char* kPageHelpers = R"JS(
window.__h = {
  node(sel) { const n = document.querySelector(sel); if (!n) throw new Error('no ' + sel); return n; },
  // Dispatches a keydown on the selected element (the body by default); true when prevented.
  key(init, sel) {
    const target = sel ? this.node(sel) : document.body;
    if (target.focus) target.focus();
    const e = new KeyboardEvent('keydown', Object.assign({ bubbles: true, cancelable: true }, init));
    return !target.dispatchEvent(e);
  },
  mouse(type, sel, init) {
    const n = this.node(sel);
    const r = n.getBoundingClientRect();
    const e = new MouseEvent(type, Object.assign({ bubbles: true, cancelable: true,
      clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, button: 0 }, init));
    return !n.dispatchEvent(e);
  },
  drag(type, sel) {
    let dataTransfer = null;
    try { dataTransfer = new DataTransfer(); } catch (e) {}
    const e = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer });
    return !this.node(sel).dispatchEvent(e);
  },
  iconIs(box, name) {
    const t = document.createElement('template');
    t.innerHTML = KV.icon(name);
    return box.innerHTML === t.innerHTML;
  },
  tabs() {
    return [...document.querySelectorAll('#tabs .tab')].map((n) => {
      const box = n.querySelector('.ticon');
      const icon = box.querySelector('.spinner') ? 'spinner'
        : ['mask', 'globe'].find((name) => this.iconIs(box, name)) || box.innerHTML;
      return {
        id: Number(n.dataset.id), label: n.querySelector('.label').textContent, tooltip: n.title,
        selected: n.getAttribute('aria-selected') === 'true',
        private: n.classList.contains('private'), narrow: n.classList.contains('narrow'),
        icon, labelShown: getComputedStyle(n.querySelector('.label')).display !== 'none',
        closeShown: getComputedStyle(n.querySelector('.x')).display !== 'none'
      };
    });
  },
  shown(sel) { const n = this.node(sel); return !n.hidden && getComputedStyle(n).display !== 'none'; }
};
true
)JS";

// One tab as the page should see it, in the host's terms. The defaults describe a plain, finished,
// non-private tab with no history in either direction, so a test names just the properties it
// cares about.
struct TabSpec {
  int id = 0;
  std::string title;
  std::string host;
  std::string url;
  bool newtab = false;
  bool is_private = false;
  bool loading = false;
  bool back = false;
  bool forward = false;

  // The modifiers return the object itself so they can be chained on a temporary inside a braced
  // list, as in newtab_page(5).in_private(). The reference stays valid there because the vector
  // copies the element before the full expression ends; binding it to a named reference would
  // leave it dangling.
  TabSpec& in_private() { is_private = true; return *this; }
  TabSpec& still_loading() { loading = true; return *this; }
  TabSpec& with_back() { back = true; return *this; }
};

// The host and address may be left out: site(11, "A") gives a tab with a title and nothing else,
// which is enough for tests about clicking, dragging or menus. An empty address also makes
// tab_object() report the tab as not secure.
TabSpec site(int id, std::string title, std::string host = {}, std::string url = {}) {
  TabSpec t;
  t.id = id;
  t.title = std::move(title);
  t.host = std::move(host);
  t.url = std::move(url);
  return t;
}

// Title, host and address stay empty, so whatever label the strip shows for such a tab has to come
// from the page's own translated text.
TabSpec newtab_page(int id) {
  TabSpec t;
  t.id = id;
  t.newtab = true;
  return t;
}

json tab_object(const TabSpec& t) {
  return {{"back", t.back}, {"bookmarked", false}, {"forward", t.forward}, {"host", t.host},
          {"id", t.id}, {"loading", t.loading}, {"newtab", t.newtab}, {"private", t.is_private},
          {"secure", !t.newtab && t.url.rfind("https://", 0) == 0}, {"title", t.title},
          {"url", t.url}, {"zoom", 1.0}};
}

// Reads a file below the source directory byte for byte. A file that cannot be opened gives an
// empty string with no error here; the failure shows up in the caller, where json::parse throws on
// empty text.
std::string read_source(const std::string& relative) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fixture for the tests below. The usual cycle is open_chrome(), a change to app_,
// recv(state(...)) to hand the page a new state, then eval() to read the drawn page and settle()
// to collect what it posted. GoogleTest builds a new fixture object for each test, so changes to
// app_ do not leak from one test to the next.
class ChromePageTest : public PageHarness {
 protected:
  void SetUp() override {
    PageHarness::SetUp();
    // A fatal assertion leaves just the function it is in, so a failure inside the base SetUp()
    // would otherwise let this one carry on.
    if (HasFatalFailure()) return;
    // The language is pinned because many expectations are literal English text such as "New tab"
    // or "Added to bookmarks". Tests about other languages overwrite it before they send a state.
    app_.settings.ui_lang = "en";
    app_.settings.favicons = false;
  }

  // Loads the page and then installs the __h helpers. The order matters: the helpers live on the
  // window object, which a page load replaces. The helper script ends in the expression true, so
  // its result shows that it ran to the end without throwing.
  void open_chrome() {
    open("chrome.html");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(eval(kPageHelpers), true);
  }

  // The host's state for `app_`, with the given tabs put in (tabs need live web views on the
  // host side, so the test writes their objects itself).
  json state(const std::vector<TabSpec>& tabs = {}, json active = nullptr) {
    // Everything but the tabs and the active id comes from the host's builder, so settings,
    // bookmarks and full screen reach the page in the form the host really sends.
    json s = build_ui_state(app_);
    // Starting from an explicit array makes an empty tab list go out as [] and not as null. Called
    // with no arguments, state() therefore describes an empty strip with a null active id.
    s["tabs"] = json::array();
    for (const TabSpec& t : tabs) s["tabs"].push_back(tab_object(t));
    s["active"] = active;
    return s;
  }

  // Reads the strip back from the drawn elements, in document order, so position i in the result
  // is the i-th tab on screen.
  json tabs() { return eval("__h.tabs()"); }

  // Changing this has no effect on the page by itself; a test must call state() again and pass the
  // result to recv().
  AppState app_;
};

TEST_F(ChromePageTest, FirstMessageIsExactlyReadyAndNothingFollowsUnasked) {
  open_chrome();
  ASSERT_FALSE(posted_.empty());
  EXPECT_EQ(posted_[0], R"({"t":"ready"})");
  // The earlier look at posted_ takes nothing away, so the ready message is still among those
  // settle() returns: a size of 1 means that message and no other.
  EXPECT_EQ(settle().size(), 1u) << "only the ready message before the host answers";
  // Before the first state the page shows the empty strip and keeps its start-up look.
  EXPECT_EQ(eval("document.querySelectorAll('#tabs .tab').length"), 0);
  // No state has been sent yet, so this is the page's own initial theme and not a value from
  // app_.settings.
  EXPECT_EQ(eval("document.documentElement.getAttribute('data-theme')"), "dark");
}

TEST_F(ChromePageTest, TabStripLabelsIconsAndSelection) {
  open_chrome();
  // Each tab takes away one more source for the label: title, then host, then address, then the
  // page's own text. Tabs 6 and 8 are both loading but only tab 6 has a site, and tab 4 is active
  // so that the selected tab is not simply the first one.
  recv(state({site(1, "Example Domain", "example.test", "https://example.test/"),
              site(2, "", "bare.test", "http://bare.test/"),
              site(3, "", "", "about:blank"),
              newtab_page(4),
              newtab_page(5).in_private(),
              site(6, "Loading", "slow.test", "https://slow.test/").still_loading(),
              site(7, "Secret", "p.test", "https://p.test/").in_private(),
              newtab_page(8).still_loading()},
             4));
  struct Case {
    const char* why;
    int id;
    const char* label;
    const char* icon;
    bool is_private;
  };
  // The rows stand in the same order as the tabs sent above and are matched by index, so a tab
  // added there needs a row at the same position here.
  const Case cases[] = {
      {"a title wins", 1, "Example Domain", "globe", false},
      {"no title: the host", 2, "bare.test", "globe", false},
      {"no title or host: the URL", 3, "about:blank", "globe", false},
      {"new-tab page", 4, "New tab", "globe", false},
      {"private new-tab page", 5, "Private tab", "mask", true},
      {"loading shows the spinner", 6, "Loading", "spinner", false},
      {"private site tab", 7, "Secret", "mask", true},
      {"no spinner on the new-tab page", 8, "New tab", "globe", false},
  };
  const json drawn = tabs();
  // This has to be a fatal check: the loop indexes a const json array, and reading past the end of
  // one is undefined.
  ASSERT_EQ(drawn.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.why);
    EXPECT_EQ(drawn[i]["id"], c.id) << "strip order is state order";
    EXPECT_EQ(drawn[i]["label"], c.label);
    EXPECT_EQ(drawn[i]["tooltip"], c.label);
    EXPECT_EQ(drawn[i]["icon"], c.icon);
    EXPECT_EQ(drawn[i]["private"], c.is_private);
    EXPECT_EQ(drawn[i]["selected"], c.id == 4);
  }

  // A new state reorders and drops tabs; the kept elements are updated in place.
  eval("window.__kept = document.querySelector('.tab[data-id=\"7\"]'), true");
  // Tab 7 moves from seventh place to first with a new title, tab 1 moves to second and becomes
  // active, and the other six disappear. One message thus covers reordering, updating and removal.
  recv(state({site(7, "Secret 2", "p.test", "https://p.test/").in_private(),
              site(1, "Example Domain", "example.test", "https://example.test/")},
             1));
  const json after = tabs();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0]["id"], 7);
  EXPECT_EQ(after[0]["label"], "Secret 2");
  EXPECT_EQ(after[1]["selected"], true);
  // Compares element identity, not content. A strip rebuilt from scratch would show the same ids
  // and labels but fail here.
  EXPECT_EQ(eval("document.querySelector('.tab[data-id=\"7\"]') === window.__kept"), true);
}

TEST_F(ChromePageTest, NarrowTabsBelowNinetySixPixelsKeepOnlyTheSelectedCloseButton) {
  open_chrome();
  // The widths in the table below are worked out for a strip that spans the whole 1000 px window,
  // so this is settled before any of them is relied on.
  ASSERT_EQ(eval("document.getElementById('tabstrip').getBoundingClientRect().width"), kWindowWidth);
  struct Case {
    const char* why;
    int count;
    bool narrow;
  };
  // The counts sit on both sides of the 96 px limit: nine tabs get 95.6 px and turn narrow, eight
  // get 107.5 px and do not. The 140 in the sums is the part of the strip that is not shared out
  // among the tabs.
  const Case cases[] = {
      {"(1000 - 140) / 20 = 43 px", 20, true},
      {"(1000 - 140) / 9 = 95.6 px", 9, true},
      {"(1000 - 140) / 8 = 107.5 px", 8, false},
      {"one tab", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<TabSpec> specs;
    for (int i = 1; i <= c.count; ++i) {
      specs.push_back(site(i, "Tab " + std::to_string(i), "t.test", "https://t.test/"));
    }
    // The second tab is active where there is one, so the surviving close button cannot be
    // explained by a rule that favours the first tab. With a single tab, that tab has to be the
    // active one.
    recv(state(specs, 2 <= c.count ? 2 : 1));
    const json drawn = tabs();
    ASSERT_EQ(drawn.size(), static_cast<size_t>(c.count));
    for (const json& t : drawn) {
      const bool selected = t["selected"];
      EXPECT_EQ(t["narrow"], c.narrow);
      EXPECT_EQ(t["labelShown"], !c.narrow);
      // With nine tabs, for example, tab 2 keeps its close button and the other eight lose theirs;
      // with eight tabs every button shows.
      EXPECT_EQ(t["closeShown"], !c.narrow || selected) << "tab " << t["id"];
    }
  }

  // The strip is measured again when the window changes size: 8 tabs in 700 px get 70 px each.
  std::vector<TabSpec> eight;
  for (int i = 1; i <= 8; ++i) eight.push_back(site(i, "Tab", "t.test", "https://t.test/"));
  recv(state(eight, 1));
  // Eight tabs are still wide at 1000 px. Checking that first means the count of 8 further down
  // can only come from the resize.
  EXPECT_EQ(eval("document.querySelectorAll('.tab.narrow').length"), 0);
  view_->set_bounds(platform::Rect{0, 0, 700, kWindowHeight});
  // The new size reaches the page's layout some time after set_bounds() returns, so the count is
  // polled and not read once. At 700 px the sum is (700 - 140) / 8 = 70, below the limit for all
  // eight.
  EXPECT_TRUE(eval_until("document.querySelectorAll('.tab.narrow').length", 8));
}

TEST_F(ChromePageTest, BarHeightFollowsTheHostsLayoutRule) {
  open_chrome();
  struct Case {
    const char* why;
    bool fullscreen;
    bool bookmarks_bar;
    bool has_bookmark;
  };
  // The rows carry no expected height. The host's own bar_height() supplies it, so the test holds
  // the page's layout to the host's rule and need not be edited when the heights themselves
  // change.
  const Case cases[] = {
      {"plain bar", false, false, false},
      {"bookmarks bar on", false, true, true},
      {"bookmarks bar on but no bookmark", false, true, false},
      {"full screen hides everything", true, true, true},
      {"full screen, no bookmarks bar", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    app_.fullscreen = c.fullscreen;
    app_.settings.bookmarks_bar = c.bookmarks_bar;
    // The cases share one page and one app_, so a bookmark left by the row before would turn
    // "bookmarks bar on but no bookmark" into a different case.
    app_.store.bookmarks.clear();
    if (c.has_bookmark) app_.store.bookmarks.push_back({"https://b.test/", "B", 1});
    recv(state({site(1, "A", "a.test", "https://a.test/")}, 1));
    const double host = bar_height(app_);
    EXPECT_EQ(eval("document.getElementById('bar').getBoundingClientRect().height"), host);
    // The custom property is compared as text. The cast to int is needed because std::to_string on
    // a double appends six decimals, which would not match a plain "px" value.
    EXPECT_EQ(eval("getComputedStyle(document.documentElement).getPropertyValue('--bar-h').trim()"),
              std::to_string(static_cast<int>(host)) + "px");
    // Ties visibility to height: the bookmarks bar must be drawn exactly when the host reserved
    // room for it, whichever setting led to that.
    EXPECT_EQ(eval("__h.shown('#bookmarks-bar')"), host == kBarHeightWithBookmarks);
  }
}

TEST_F(ChromePageTest, DroppingATabOnAnotherSendsMoveWithTheTargetIndex) {
  open_chrome();
  recv(state({site(11, "A"), site(12, "B"), site(13, "C")}, 11));
  // Takes the ready message, and anything posted in answer to the state, out of the way, so the
  // later exact comparisons see just what the drag causes.
  settle();
  // In the comma expression the event is dispatched first and the class read afterwards, and
  // eval() gets the value of the last part. The same pattern is used for the dragover check below.
  EXPECT_EQ(eval("__h.drag('dragstart', '.tab[data-id=\"13\"]'), "
                 "document.querySelector('.tab[data-id=\"13\"]').classList.contains('dragging')"),
            true);
  // drag() returns true when the page cancelled the event. Browsers allow a drop only on an
  // element that cancels dragover, so without this a real drop would not arrive.
  EXPECT_EQ(eval("__h.drag('dragover', '.tab[data-id=\"11\"]')"), true) << "the tab accepts the drop";
  EXPECT_EQ(eval("[...document.querySelectorAll('.drop-before')].map(n => +n.dataset.id)"), json({11}));
  EXPECT_EQ(eval("__h.drag('dragover', '.tab[data-id=\"12\"]'), "
                 "[...document.querySelectorAll('.drop-before')].map(n => +n.dataset.id)"),
            json({12})) << "only the tab under the pointer is marked";
  // Tab 12 stands at index 1 of 11, 12, 13, counted from zero, so dropping tab 13 on it must ask
  // for index 1. The dragend goes to the dragged tab, as it does in a real drag.
  eval("__h.drag('drop', '.tab[data-id=\"12\"]'), __h.drag('dragend', '.tab[data-id=\"13\"]'), true");
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"move","id":13,"to":1})")});
  EXPECT_EQ(eval("document.querySelectorAll('.drop-before, .dragging').length"), 0);

  // Without a drag in progress a drop does nothing.
  eval("__h.drag('drop', '.tab[data-id=\"11\"]'), true");
  // The dragend above finished the drag, so the page must have forgotten tab 13; if it still held
  // the id, this drop would post another move.
  EXPECT_TRUE(settle().empty());
}

TEST_F(ChromePageTest, TabClicksActivateCloseAndMiddleClickCloses) {
  open_chrome();
  recv(state({site(21, "A"), site(22, "B")}, 21));
  settle();
  // The click lands on the label inside the tab, so the tab's handler has to work for events that
  // bubble up from its children.
  eval("__h.mouse('click', '.tab[data-id=\"22\"] .label'), true");
  eval("__h.mouse('click', '.tab[data-id=\"21\"] .x'), true");
  // Browsers report clicks of buttons other than the primary one as auxclick, with button 1 for
  // the middle one, so a plain click event would not exercise this path.
  eval("__h.mouse('auxclick', '.tab[data-id=\"22\"]', {button: 1}), true");
  EXPECT_EQ(settle(), (std::vector<json>{json::parse(R"({"t":"activate","id":22})"),
                                         json::parse(R"({"t":"close","id":21})"),
                                         json::parse(R"({"t":"close","id":22})")}))
      << "the close button's click does not also activate the tab";
}

TEST_F(ChromePageTest, ContextMenuCommandsAndTheFloatOverlay) {
  open_chrome();
  struct Case {
    const char* item;
    std::vector<json> sent;
  };
  // What each menu entry posts once the menu has closed. The bookmark action carries no tab id, so
  // the page must first activate tab 32; sent in the other order, the action would reach the host
  // while tab 31 is still active.
  const Case cases[] = {
      {"duplicate", {json::parse(R"({"t":"duplicate","id":32})")}},
      {"closeOthers", {json::parse(R"({"t":"closeOthers","id":32})")}},
      {"close", {json::parse(R"({"t":"close","id":32})")}},
      {"bookmark", {json::parse(R"({"t":"activate","id":32})"), json::parse(R"({"t":"key","a":"bookmark"})")}},
  };
  recv(state({site(31, "A"), site(32, "B")}, 31));
  settle();
  // The menu is opened on tab 32 while 31 is the active tab, so the ids in the replies show that
  // commands go to the tab under the pointer and not to the active one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(eval("__h.mouse('contextmenu', '.tab[data-id=\"32\"]')"), true) << "system menu suppressed";
    EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"overlay","mode":"float","keepFocus":true})")});
    EXPECT_EQ(eval("[...document.querySelectorAll('#context [data-cmd]')].map(n => n.dataset.cmd + ':' + n.textContent)"),
              json({"duplicate:Duplicate tab", "bookmark:Add bookmark", "closeOthers:Close other tabs", "close:Close tab"}));
    // The page is waiting for the host's picture of the tab at this point; the snapshot message
    // sent after this loop is what clears the class.
    EXPECT_EQ(eval("document.documentElement.classList.contains('floating')"), true);
    eval(std::string("__h.mouse('click', '#context [data-cmd=\"") + c.item + "\"]'), true");
    // Closing the overlay must come before the command itself, so each expected list starts with
    // the "none" message and the row's own messages are appended to it.
    std::vector<json> expected = {json::parse(R"({"t":"overlay","mode":"none","keepFocus":false})")};
    expected.insert(expected.end(), c.sent.begin(), c.sent.end());
    EXPECT_EQ(settle(), expected);
    EXPECT_EQ(eval("__h.shown('#context')"), false);
  }

  // The menu's left edge stays 240 px inside the window.
  eval("__h.mouse('contextmenu', '.tab[data-id=\"31\"]', {clientX: 990, clientY: 20}), true");
  // The pointer is at 990 in a 1000 px window, so the menu cannot open there: 1000 - 240 = 760 is
  // the furthest right it may start.
  EXPECT_EQ(eval("document.getElementById('context').style.left"), "760px");
  // The host's snapshot shows the tab under the menu and ends the waiting state.
  recv({{"t", "snapshot"}, {"src", "data:image/jpeg;base64,/9j/"}, {"width", 1000}});
  // Yields the width text if the picture is visible and false if it is hidden, so a single
  // comparison checks both.
  EXPECT_EQ(eval("__h.shown('#shot') && document.getElementById('shot').style.width"), "1000px");
  EXPECT_EQ(eval("document.documentElement.classList.contains('floating')"), false);
  // A press on the backdrop closes the menu; a snapshot arriving after that is ignored.
  eval("__h.mouse('mousedown', '#backdrop'), true");
  EXPECT_EQ(eval("__h.shown('#context') || __h.shown('#shot') || __h.shown('#layer')"), false);
  recv({{"t", "snapshot"}, {"src", "data:image/jpeg;base64,/9j/"}, {"width", 1000}});
  // Checking visibility alone would miss a late picture that was stored in the hidden element, so
  // the src attribute has to be absent as well.
  EXPECT_EQ(eval("__h.shown('#shot') || document.getElementById('shot').hasAttribute('src')"), false);

  // Inside a field the system menu stays.
  eval("document.body.appendChild(Object.assign(document.createElement('input'), {id: 'other'})), true");
  // mouse() returns whether the page cancelled the event, so false means the system menu is
  // allowed to appear. One field was added by the test and the other is the page's own address
  // field.
  EXPECT_EQ(eval("__h.mouse('contextmenu', '#other')"), false);
  EXPECT_EQ(eval("__h.mouse('contextmenu', '#omni-input')"), false);
}

// Regression: the tab's hover tooltip covered the first items of the tab menu.
TEST_F(ChromePageTest, TabTooltipsAreOffWhileTheTabMenuIsOpen) {
  open_chrome();
  recv(state({site(31, "A"), site(32, "B")}, 31));
  settle();
  // Reads the attribute and not the title property: a missing attribute gives null, while the
  // property would give an empty string and hide the difference between removed and empty.
  const char* tooltips = "[...document.querySelectorAll('#tabs .tab')].map((n) => n.getAttribute('title'))";
  EXPECT_EQ(eval(tooltips), json({"A", "B"}));
  eval("__h.mouse('contextmenu', '.tab[data-id=\"32\"]'), true");
  EXPECT_EQ(eval(tooltips), json({nullptr, nullptr}));
  // Tab 31 is renamed while the menu is open. The tooltip has to stay off now, yet read "A2" once
  // the menu closes, so putting back a title saved when the menu opened would fail.
  recv(state({site(31, "A2"), site(32, "B")}, 31));
  EXPECT_EQ(eval(tooltips), json({nullptr, nullptr})) << "a state arriving meanwhile adds none";
  eval("__h.mouse('mousedown', '#backdrop'), true");
  EXPECT_EQ(eval("__h.shown('#context')"), false);
  EXPECT_EQ(eval(tooltips), json({"A2", "B"}));
}

// Regression: with more tabs than fit, the strip could clip the active tab out of view.
class StripDirectionTest : public ChromePageTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StripDirectionTest, TheActiveTabStaysInsideAnOverflowingStrip) {
  app_.settings.ui_lang = GetParam();
  open_chrome();
  std::vector<TabSpec> many;
  for (int i = 1; i <= 60; ++i) many.push_back(site(i, "Tab " + std::to_string(i)));
  // The sequence jumps from the last tab to the first, then to the middle and back near the start,
  // so the strip has to scroll in both directions and not just towards the end.
  for (int active : {60, 1, 45, 2}) {
    SCOPED_TRACE(active);
    recv(state(many, active));
    // The rectangles are in physical left and right coordinates, so one check serves both reading
    // directions. The half pixel allows for fractional positions in the layout.
    EXPECT_EQ(eval("(() => { const s = document.getElementById('tabs').getBoundingClientRect();"
                   " const t = document.querySelector('#tabs .tab[aria-selected=\"true\"]').getBoundingClientRect();"
                   " return t.left >= s.left - 0.5 && t.right <= s.right + 0.5; })()"),
              true);
  }
}

// Regression: in Arabic the shortcut hint read ",+Ctrl" and letter-spaced capitals broke the
// joining of Arabic letters; other languages keep their spaced capitals.
TEST_P(StripDirectionTest, ChordsReadInOrderAndOnlyArabicDropsSpacedCapitals) {
  const bool arabic = std::string(GetParam()) == "ar";
  app_.settings.ui_lang = GetParam();
  open_chrome();
  recv(state());
  // Fatal because the style checks below mean nothing until the language has really been applied.
  ASSERT_EQ(eval("document.documentElement.lang"), GetParam());
  // The kbd element is created on the spot, so the style rule can be tested without opening a
  // panel that shows a chord. Isolation matters in Arabic: it keeps the surrounding right-to-left
  // text from reordering the characters of "Ctrl+,".
  EXPECT_EQ(eval("(() => { const k = document.body.appendChild(document.createElement('kbd'));"
                 " k.textContent = 'Ctrl+,'; const s = getComputedStyle(k); return [s.direction, s.unicodeBidi]; })()"),
            json({"ltr", "isolate"}));
  const json label = eval("(() => { const s = getComputedStyle(document.getElementById('suggest-foot'));"
                          " return [s.letterSpacing, s.textTransform]; })()");
  // Comparing the result with the flag tests both sides: Arabic must have normal spacing, and
  // English must not. The next line does the same for the capitals.
  EXPECT_EQ(label[0] == "normal", arabic) << label;
  EXPECT_EQ(label[1] == "none", arabic) << label;
}

// Regression: in Arabic a long Latin title lost its beginning, cut and faded at the wrong end.
TEST_P(StripDirectionTest, TabLabelsTakeTheirOwnDirection) {
  app_.settings.ui_lang = GetParam();
  open_chrome();
  // One title per script, both too long for their tabs. The expected result is the same under
  // either interface language, because a label's direction must come from its own text.
  recv(state({site(1, "Latin Title Much Too Long For Its Tab In The Strip"),
              site(2, "عنوان عربي طويل جدا لا يتسع في لسان التبويب")}, 1));
  ASSERT_EQ(eval(kTextRunProbe), true);
  // [first character shown, reads left to right, faded at the left end] of each label.
  EXPECT_EQ(eval("[...document.querySelectorAll('#tabs .label')].map((n) => [...__textRun(n).slice(0, 2),"
                 " getComputedStyle(n).webkitMaskImage.includes('270deg')])"),
            json::parse("[[true, true, false], [true, false, true]]"));
}

// Regression: in Arabic the empty address field showed its placeholder left to right, at the
// wrong side, as did every search field that takes the direction of what is typed.
TEST_P(StripDirectionTest, EmptyFieldsReadInTheInterfacesDirection) {
  const std::string side = std::string(GetParam()) == "ar" ? "rtl" : "ltr";
  app_.settings.ui_lang = GetParam();
  open_chrome();
  recv(state());
  const char* kDirections = "['omni-input', 'find-input'].map((id) => getComputedStyle(document.getElementById(id)).direction)";
  EXPECT_EQ(eval(kDirections), json({side, side})) << "empty: the placeholder's direction";
  // The address field gets the Latin text and the find field the Arabic one, so in either language
  // one of them has to differ from the interface direction. Setting value from a script fires no
  // input event, so the direction must follow the content without the help of an event handler.
  eval("['omni-input', 'find-input'].forEach((id, i) => { document.getElementById(id).value = i ? 'عربي' : 'latin'; }), true");
  EXPECT_EQ(eval(kDirections), json({"ltr", "rtl"})) << "typed text takes its own direction";
}

// One left-to-right and one right-to-left language; each TEST_P above runs once with each.
INSTANTIATE_TEST_SUITE_P(Languages, StripDirectionTest, ::testing::Values("en", "ar"));

TEST_F(ChromePageTest, ToastShowsTheTextAndHides2200MsAfterTheLastOne) {
  open_chrome();
  recv(state());
  // The page's timers are recorded so the test can run them without waiting.
  eval(R"JS(window.toast = document.getElementById('toast');
            window.__timers = []; window.__cleared = [];
            window.setTimeout = (fn, ms) => (__timers.push({ fn, ms }), __timers.length);
            window.clearTimeout = (id) => { __cleared.push(id); }; true)JS");
  // The replaced setTimeout returns the length of its list, so the first toast's timer has id 1
  // and the second's id 2.
  recv({{"t", "toast"}, {"key", "toast.bookmarked"}});
  EXPECT_EQ(eval("[toast.textContent, toast.classList.contains('show'), __timers.map(t => t.ms)]"),
            json::parse(R"(["Added to bookmarks", true, [2200]])"));
  // The key order of this message differs from the first one, which must make no difference. The
  // newest entry in __cleared has to be 1, the first toast's timer; left running, it would hide
  // this text too early.
  recv({{"key", "toast.download"}, {"t", "toast"}});
  EXPECT_EQ(eval("[toast.textContent, __timers.map(t => t.ms), __cleared.slice(-1)]"),
            json::parse(R"(["Download started", [2200, 2200], [1]])"))
      << "the second toast restarts the time";
  // Runs the second timer's callback by hand and then reads the class, so hiding is tested without
  // waiting 2200 ms.
  EXPECT_EQ(eval("__timers[1].fn(), toast.classList.contains('show')"), false);
  // A key with no translation is shown as it is, so the user sees something and not an empty
  // toast.
  recv({{"t", "toast"}, {"key", "no.such.key"}});
  EXPECT_EQ(eval("toast.textContent"), "no.such.key");
}

TEST_F(ChromePageTest, ChordsAreLookedUpInTheShortcutTable) {
  open_chrome();
  recv(state({site(41, "A", "a.test", "https://a.test/")}, 41));
  eval("document.body.appendChild(Object.assign(document.createElement('input'), {id: 'other'})), true");
  settle();
  struct Case {
    const char* why;
    const char* init;
    const char* target;  // selector, or empty for the body
    bool prevented;
    std::vector<json> sent;
  };
  const json none = json::array();
  // The rows run in order on one page and are not independent: the first Ctrl+H opens the history
  // panel and the second must find it open to close it, which also leaves things clean for Escape.
  const Case cases[] = {
      {"Ctrl+T", "{key: 't', ctrlKey: true}", "", true, {json::parse(R"({"t":"key","a":"newTab"})")}},
      {"Meta counts as Ctrl", "{key: 't', metaKey: true}", "", true, {json::parse(R"({"t":"key","a":"newTab"})")}},
      {"Ctrl+Shift+T, key in upper case", "{key: 'T', ctrlKey: true, shiftKey: true}", "", true,
       {json::parse(R"({"t":"key","a":"reopen"})")}},
      {"Ctrl+Shift+= zooms in", "{key: '=', ctrlKey: true, shiftKey: true}", "", true,
       {json::parse(R"({"t":"key","a":"zoomIn"})")}},
      {"F5 alone", "{key: 'F5'}", "", true, {json::parse(R"({"t":"key","a":"reload"})")}},
      {"Ctrl+Tab", "{key: 'Tab', ctrlKey: true}", "", true, {json::parse(R"({"t":"key","a":"nextTab"})")}},
      {"no entry: nothing", "{key: 'q', ctrlKey: true}", "", false, {}},
      {"plain letter: nothing", "{key: 't'}", "", false, {}},
      {"Alt+Left in the address field", "{key: 'ArrowLeft', altKey: true}", "#omni-input", true,
       {json::parse(R"({"t":"key","a":"back"})")}},
      {"Alt+Left in another field is left to it", "{key: 'ArrowLeft', altKey: true}", "#other", false, {}},
      {"Ctrl+T in another field still runs", "{key: 't', ctrlKey: true}", "#other", true,
       {json::parse(R"({"t":"key","a":"newTab"})")}},
      {"Ctrl+H is a page action", "{key: 'h', ctrlKey: true}", "", true,
       {json::parse(R"({"t":"overlay","mode":"drawer","keepFocus":true})"), json::parse(R"({"t":"history","q":""})")}},
      {"Ctrl+H again closes the panel", "{key: 'h', ctrlKey: true}", "", true,
       {json::parse(R"({"t":"overlay","mode":"none","keepFocus":false})")}},
      {"Escape keeps its default", "{key: 'Escape'}", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // An empty target becomes the JavaScript word undefined, which makes the helper fall back to
    // the body; a selector is wrapped in quotes to become a string.
    const std::string target = *c.target ? std::string("'") + c.target + "'" : "undefined";
    EXPECT_EQ(eval(std::string("__h.key(") + c.init + ", " + target + ")"), c.prevented);
    EXPECT_EQ(settle(), c.sent);
    // Focusing the body does not take focus away from an input, so without this a field used in
    // one row could still be focused in the next.
    eval("document.activeElement && document.activeElement.blur(), true");
  }

  // The table is the page's: another chord for the same action works once the table says so.
  eval("window.KV_KEYS = {'c:q': 'newTab'}, true");
  // The table is replaced after the page has loaded and handled chords, so it must be consulted at
  // each key press. Ctrl+T is no longer listed and therefore must not be cancelled.
  EXPECT_EQ(eval("[__h.key({key: 'q', ctrlKey: true}), __h.key({key: 't', ctrlKey: true})]"),
            json::parse("[true, false]"));
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"key","a":"newTab"})")});
}

TEST_F(ChromePageTest, EscapeClosesOneLayerPerPress) {
  open_chrome();
  recv(state({site(51, "A", "a.test", "https://a.test/")}, 51));
  settle();
  // Stacks two layers: the history drawer and, above it, the tab's context menu. The overlay mode
  // goes from drawer to float accordingly.
  eval("__h.mouse('click', '#open-history'), __h.mouse('contextmenu', '.tab'), true");
  EXPECT_EQ(settle(), (std::vector<json>{json::parse(R"({"t":"overlay","mode":"drawer","keepFocus":true})"),
                                         json::parse(R"({"t":"history","q":""})"),
                                         json::parse(R"({"t":"overlay","mode":"float","keepFocus":true})")}));

  eval("__h.key({key: 'Escape'}), true");
  EXPECT_EQ(eval("[__h.shown('#context'), __h.shown('#drawer')]"), json::parse("[false, true]"));
  // Closing the menu has to return the host to drawer mode; "none" would tell it that no overlay
  // is left while the drawer is still on screen.
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"overlay","mode":"drawer","keepFocus":false})")});

  // Escape in a field outside the drawer and the settings page is left to the field.
  eval("document.body.appendChild(Object.assign(document.createElement('input'), {id: 'other'})), true");
  eval("__h.key({key: 'Escape'}, '#other'), true");
  // Nothing is collected here on purpose of order: any message this press did cause would turn up
  // in the next settle() and break its exact comparison.
  EXPECT_EQ(eval("__h.shown('#drawer')"), true);

  eval("__h.key({key: 'Escape'}), true");
  EXPECT_EQ(eval("[__h.shown('#drawer'), __h.shown('#layer')]"), json::parse("[false, false]"));
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"overlay","mode":"none","keepFocus":false})")});

  eval("__h.key({key: 'Escape'}), true");
  EXPECT_TRUE(settle().empty()) << "nothing open, not in full screen: nothing to do";

  // In the address field too: the first press closes the panel, the second leaves the field.
  eval("__h.mouse('click', '#open-history'), true");
  settle();
  eval("__h.key({key: 'Escape'}, '#omni-input'), true");
  EXPECT_EQ(eval("[__h.shown('#drawer'), document.activeElement.id]"), json::parse(R"([false, "omni-input"])"));
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"overlay","mode":"none","keepFocus":false})")});
  eval("__h.key({key: 'Escape'}, '#omni-input'), true");
  // The second press gives up focus, and the field must then still show the address of the active
  // tab.
  EXPECT_NE(eval("document.activeElement.id"), "omni-input");
  EXPECT_EQ(eval("document.getElementById('omni-input').value"), "https://a.test/");

  app_.fullscreen = true;
  recv(state({site(51, "A", "a.test", "https://a.test/")}, 51));
  eval("__h.key({key: 'Escape'}), true");
  // With no layer open, Escape is passed on as the fullscreen action. The same press posted
  // nothing earlier in this test, when the state was not in full screen.
  EXPECT_EQ(settle(), std::vector<json>{json::parse(R"({"t":"key","a":"fullscreen"})")});
}

TEST_F(ChromePageTest, ToolbarAndNavigationButtons) {
  open_chrome();
  // The update button is expected to be visible with this status, and its tooltip takes the
  // version from the same object.
  app_.update_state = {{"status", "ready"}, {"version", "0.2.0"}};
  // A loading tab with back history but no forward history puts the three navigation buttons in
  // different conditions: back enabled, forward disabled, and reload turned into stop.
  recv(state({site(61, "A", "a.test", "https://a.test/").still_loading().with_back()}, 61));
  settle();
  EXPECT_EQ(eval("['nav-back', 'nav-forward'].map(id => document.getElementById(id).disabled).concat(document.getElementById('nav-reload').title)"),
            json::parse(R"([false, true, "Stop loading"])"));
  EXPECT_EQ(eval("document.getElementById('omni-input').value"), "https://a.test/");
  EXPECT_EQ(eval("__h.shown('#update-btn') && document.getElementById('update-btn').title"),
            "Version 0.2.0 is ready: restart to finish.");
  eval(R"JS(for (const sel of ['#new-tab', '#nav-back', '#nav-reload', '#nav-home', '#update-btn'])
              __h.mouse('click', sel);
            __h.mouse('dblclick', '#strip-fill'); true)JS");
  // The messages must follow the order of the clicks. The reload button posts "stop" because the
  // tab is loading, and the last newTab comes from the double click on the empty part of the
  // strip.
  EXPECT_EQ(settle(), (std::vector<json>{json::parse(R"({"t":"newTab"})"),
                                         json::parse(R"({"t":"key","a":"back"})"),
                                         json::parse(R"({"t":"key","a":"stop"})"),
                                         json::parse(R"({"t":"key","a":"home"})"),
                                         json::parse(R"({"t":"restart"})"),
                                         json::parse(R"({"t":"newTab"})")}));

  // The menu panel: its actions close the panel first where they open something else.
  eval("__h.mouse('click', '#open-menu'), true");
  EXPECT_EQ(eval("document.getElementById('drawer-title').textContent"), "Menu");
  EXPECT_EQ(eval("document.querySelector('[data-action=\"reopen\"]').disabled"), true) << "closed is 0";
  // The click lands on the text inside the menu item, so the page has to find the action on an
  // enclosing element.
  eval("__h.mouse('click', '[data-action=\"newPrivate\"] .mi-text'), true");
  EXPECT_EQ(settle(), (std::vector<json>{json::parse(R"({"t":"overlay","mode":"drawer","keepFocus":true})"),
                                         json::parse(R"({"t":"overlay","mode":"none","keepFocus":false})"),
                                         json::parse(R"({"t":"key","a":"newPrivate"})")}));
}

TEST_F(ChromePageTest, BookmarksBarOpensWithTheModifierRules) {
  open_chrome();
  app_.store.bookmarks = {{"https://one.test/", "One", 1}, {"https://two.test/", "Two", 2}};
  recv(state({site(71, "A")}, 71));
  EXPECT_EQ(eval("[...document.querySelectorAll('#bookmarks-bar .bm')].map(b => [b.textContent, b.title])"),
            json::parse(R"([["One", "One\nhttps://one.test/"], ["Two", "Two\nhttps://two.test/"]])"));
  settle();
  struct Case {
    const char* why;
    const char* event;
    const char* init;
    bool new_tab;
    bool background;
  };
  // Background is true only where Ctrl or Meta is held without Shift, or the middle button is
  // used. Shift by itself must not open a new tab, which separates its role from that of Ctrl.
  const Case cases[] = {
      {"plain click", "click", "{}", false, false},
      {"Ctrl: a new tab in the background", "click", "{ctrlKey: true}", true, true},
      {"Ctrl+Shift: a new tab in front", "click", "{ctrlKey: true, shiftKey: true}", true, false},
      {"Meta counts as Ctrl", "click", "{metaKey: true}", true, true},
      {"middle button", "auxclick", "{button: 1}", true, true},
      {"Shift alone stays in the tab", "click", "{shiftKey: true}", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    eval(std::string("__h.mouse('") + c.event + "', '.bm:nth-child(2)', " + c.init + "), true");
    // Compared as parsed JSON, so key order is irrelevant, but the message must have exactly these
    // four keys. The address is that of the second bookmark, which nth-child(2) picks.
    EXPECT_EQ(settle(), std::vector<json>{json({{"t", "open"}, {"url", "https://two.test/"},
                                                {"newTab", c.new_tab}, {"background", c.background}})});
  }
}

TEST_F(ChromePageTest, LanguageChoiceAndTextFallbacks) {
  open_chrome();
  // Expected texts come from the catalogs themselves, so rewording a translation does not call for
  // a change here.
  const json german = json::parse(read_source("pages/i18n/de.json"));
  const json english = json::parse(read_source("pages/i18n/en.json"));
  struct Case {
    const char* ui_lang;
    const char* lang;
    const char* dir;
  };
  // "pt-BR" must be reduced to "pt", the language the page really uses. English after Arabic
  // checks that the direction goes back to left to right and does not stick.
  const Case cases[] = {{"de", "de", "ltr"}, {"pt-BR", "pt", "ltr"}, {"ar", "ar", "rtl"}, {"en", "en", "ltr"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ui_lang);
    app_.settings.ui_lang = c.ui_lang;
    recv(state({newtab_page(81)}, 81));
    EXPECT_EQ(eval("[document.documentElement.lang, document.documentElement.dir, KV.lang]"),
              json({c.lang, c.dir, c.lang}));
  }
  app_.settings.ui_lang = "de";
  recv(state({newtab_page(81)}, 81));
  EXPECT_EQ(eval("document.getElementById('new-tab').title"), german["tab.new"]);
  EXPECT_EQ(eval("document.getElementById('new-tab').getAttribute('aria-label')"), german["tab.new"]);
  EXPECT_EQ(eval("document.querySelector('.tab .label').textContent"), german["tab.new"]);
  EXPECT_EQ(eval("document.getElementById('omni-input').placeholder"), german["omnibox.placeholder"]);
  // A key missing from the German catalog falls back to English, an unknown key to itself.
  EXPECT_EQ(eval("delete I18N.de['nav.home'], KV.t('nav.home')"), english["nav.home"]);
  EXPECT_EQ(eval("KV.t('no.such.key')"), "no.such.key");
  // The expected text is built by replacing the three characters of "{v}" with "9.9". If the
  // catalog entry lost its placeholder, find() would return npos and replace() would throw, so the
  // test fails in that case too.
  EXPECT_EQ(eval("KV.t('update.ready', {v: '9.9'})"),
            german["update.ready"].get<std::string>().replace(
                german["update.ready"].get<std::string>().find("{v}"), 3, "9.9"));
}

TEST_F(ChromePageTest, ThemeAndAccentFromTheState) {
  open_chrome();
  struct Case {
    const char* theme;
    const char* accent;
    const char* data_theme;
    const char* glow;
    const char* background;
  };
  // "korvel" and a name the page does not know both end in the ink colour. They come after rows
  // with a colour of their own, so a glow left over from an earlier state would be noticed.
  const Case cases[] = {
      {"light", "rose", "light", "#fb7185", "rgb(244, 244, 249)"},
      {"dark", "cyan", "dark", "#22d3ee", "rgb(3, 3, 8)"},
      {"dark", "korvel", "dark", "rgb(var(--ink))", "rgb(3, 3, 8)"},
      {"light", "unknown", "light", "rgb(var(--ink))", "rgb(244, 244, 249)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.theme) + " " + c.accent);
    app_.settings.theme = c.theme;
    app_.settings.accent = c.accent;
    recv(state());
    EXPECT_EQ(eval("[document.documentElement.dataset.theme, "
                   "document.documentElement.style.getPropertyValue('--glow'), "
                   "getComputedStyle(document.body).backgroundColor]"),
              json({c.data_theme, c.glow, c.background}));
  }
}

TEST_F(ChromePageTest, FontFacesLoadFromTheEmbeddedFiles) {
  // An empty embedded font (packages not installed) or a wrong name fails to load.
  open_chrome();
  // Browsers fetch a font face only when text needs it, so each is loaded explicitly. The
  // rejection is swallowed because a failed face is reported through its status, which the
  // comparison below reads.
  eval("[...document.fonts].forEach((face) => face.load().catch(() => {})), true");
  const json expected = json::parse(R"([
    ["Inter", "100 900", "loaded"], ["Inter", "100 900", "loaded"], ["Orbitron", "400 900", "loaded"],
    ["Space Mono", "400", "loaded"], ["Space Mono", "700", "loaded"]])");
  // The quotes are stripped because an engine may return a family name such as "Space Mono" with
  // them.
  const std::string faces =
      "[...document.fonts].map((f) => [f.family.replace(/\"/g, ''), f.weight, f.status])";
  // While a face is still loading the expression is false, which cannot equal the expected list,
  // so polling goes on until every face has either loaded or failed.
  EXPECT_TRUE(eval_until("[...document.fonts].every((f) => f.status !== 'loading') && " + faces,
                         expected))
      << eval(faces).dump();
}

TEST_F(ChromePageTest, HostileTitlesAndAddressesAreShownAsText) {
  open_chrome();
  const std::string hostile =
      "<img src=x onerror=\"window.ipc.postMessage('pwned')\"><b>bold</b> & \"q\" 'a'";
  // The address contains a quote and a closing bracket, which would end an attribute early if it
  // were pasted into markup; the title tries the same with whole elements.
  app_.store.bookmarks = {{"https://b.test/\"><img src=x onerror=alert(1)>", hostile, 1}};
  recv(state({site(91, hostile, "h.test", "https://h.test/"),
              site(92, "", "<i>host</i>", "https://x.test/<script>")},
             91));
  // textContent equal to the full source string means the tags were kept as characters. Had they
  // been parsed, they would be missing from the text.
  EXPECT_EQ(eval("document.querySelector('.tab .label').textContent"), hostile);
  EXPECT_EQ(eval("document.querySelector('.tab').title"), hostile);
  EXPECT_EQ(eval("document.querySelectorAll('.tab[data-id=\"92\"] .label')[0].textContent"), "<i>host</i>");
  EXPECT_EQ(eval("document.querySelector('#bookmarks-bar .bm span').textContent"), hostile);
  // Looks for elements the titles, hosts and addresses would have created. Images with the favicon
  // class are left out of the count because the page may draw those itself.
  EXPECT_EQ(eval("document.querySelectorAll('#bar b, #bar i, #bar img:not(.favicon)').length"), 0);
  eval("__h.mouse('contextmenu', '.tab'), true");
  EXPECT_EQ(eval("document.querySelectorAll('#context img, #context b').length"), 0);
  settle();
  // The image's error handler would post "pwned" if it ever ran. settle() comes first to give such
  // a delayed handler time to fire before the messages are searched.
  for (const std::string& raw : posted_) {
    EXPECT_EQ(raw.find("pwned"), std::string::npos) << raw;
  }
}

TEST_F(ChromePageTest, DownloadsDotExtensionsButtonAndUnknownMessages) {
  open_chrome();
  recv(state());
  // One finished and one running download: the badge must show because of the second item. The
  // next message drops it, and a finished item alone must not keep the badge.
  recv({{"t", "downloads"}, {"items", {{{"id", 1}, {"state", "done"}}, {{"id", 2}, {"state", "progress"}}}}});
  EXPECT_EQ(eval("__h.shown('#dl-badge')"), true);
  recv({{"t", "downloads"}, {"items", {{{"id", 1}, {"state", "done"}}}}});
  EXPECT_EQ(eval("__h.shown('#dl-badge')"), false);
  // Hidden until the host reports that extensions are supported, which is what the next message
  // does.
  EXPECT_EQ(eval("__h.shown('#open-extensions')"), false);
  recv({{"t", "extensions"}, {"supported", true}, {"status", "idle"}, {"catalog", json::array()},
        {"installed", json::array()}, {"busy", json::array()}, {"open", nullptr}});
  EXPECT_EQ(eval("__h.shown('#open-extensions')"), true);
  settle();
  recv({{"t", "nonsense"}});
  // Sent straight after the unknown message: opening the history panel as usual shows that the
  // page's message handling survived it.
  recv({{"t", "action"}, {"a", "history"}});
  EXPECT_EQ(settle(), (std::vector<json>{json::parse(R"({"t":"overlay","mode":"drawer","keepFocus":true})"),
                                         json::parse(R"({"t":"history","q":""})")}))
      << "an unknown message changes nothing and the page keeps working";
}

}  // namespace
}  // namespace kv::pages_test
