// Long panel lists in the real engine: the history and bookmarks panels draw only the rows in
// and near the drawer's view, yet scrolling shows every row where it belongs, searches reach
// all their results, day labels stay in place, and a redraw deep in the list keeps the scroll
// position and the focused button.
#include <set>

#include "panel_fixture.h"

namespace kv::pages_test {
namespace {

// What the drawer shows: the rows and day labels under points down the middle of the drawer
// body's view (bookmark rows by their key, history rows by address, labels as "L:" + text),
// and how many of those points fall on neither while still inside the list.
constexpr const char* kListHelpers = R"JS(
window.__l = {
  body() { return document.getElementById('drawer-body'); },
  view() {
    const body = this.body();
    const box = body.getBoundingClientRect();
    const tools = body.querySelector('.tools');
    const top = tools ? tools.getBoundingClientRect().bottom : box.top;
    const list = body.querySelector('.tools ~ *');
    const end = list ? Math.min(box.bottom, list.getBoundingClientRect().bottom) : box.top;
    const seen = [];
    let blank = 0;
    for (let y = top + 1; y < end - 1; y += 6) {
      const hit = document.elementFromPoint(box.left + box.width / 2, y);
      const entry = hit && hit.closest('#drawer-body .row, #drawer-body .group');
      if (!entry) { ++blank; continue; }
      const button = entry.querySelector('[data-row-cmd^=bookmark]');
      const name = entry.classList.contains('group') ? 'L:' + entry.textContent
        : button ? button.dataset.key : entry.dataset.url;
      if (seen[seen.length - 1] !== name) seen.push(name);
    }
    return { seen, blank };
  },
  atEnd() { const b = this.body(); return b.scrollTop + b.clientHeight >= b.scrollHeight - 1; },
  down() { const b = this.body(); b.scrollTop += b.clientHeight - 120; return true; }
};
true
)JS";

class PanelLists : public PanelPageTest {
 protected:
  void open_with_helpers() {
    open_chrome();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(js(kListHelpers), true);
  }

  // The view once the rows that follow a scroll are drawn (no blank point in the list).
  json settled_view() {
    json view;
    for (int i = 0; i < 500; ++i) {
      view = js("__l.view()");
      if (view.value("blank", -1) == 0) break;
    }
    EXPECT_EQ(view.value("blank", -1), 0) << "part of the view stays blank";
    return view["seen"];
  }

  // Scrolls the drawer from the top to the end of its list and gives everything it showed,
  // each entry once, in order.
  std::vector<std::string> walk() {
    js("__l.body().scrollTop = 0, true");
    std::vector<std::string> shown;
    std::set<std::string> known;
    for (int step = 0; step < 2000; ++step) {
      for (const json& name : settled_view()) {
        const std::string text = name.get<std::string>();
        // Labels repeat across days only as different texts; a row is one address or key.
        if (known.insert(text).second) shown.push_back(text);
      }
      if (js("__l.atEnd()") == true) break;
      js("__l.down()");
    }
    return shown;
  }

  void add_bookmarks(int n) {
    for (int i = 0; i < n; ++i) {
      app_.store.bookmarks.push_back({"https://b" + std::to_string(i) + ".test/", "Bookmark " + std::to_string(i),
                                      static_cast<uint64_t>(i)});
    }
  }
};

TEST_F(PanelLists, LongBookmarkListDrawsItsViewAndSearchesReachEveryResult) {
  open_with_helpers();
  add_bookmarks(3000);
  recv(state());
  js("__p.click('#open-bookmarks')");
  const json first = settled_view();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0], "0");
  EXPECT_LT(js("__p.count('#drawer-body .row')").get<int>(), 100) << "only the rows near the view are drawn";
  // The scroll bar stands for the whole list: its end shows the last bookmark.
  js("__l.body().scrollTop = __l.body().scrollHeight, true");
  const json end = settled_view();
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back(), "2999");
  EXPECT_EQ(js("__l.atEnd()"), true);

  // A search over the whole list: every result, in order, reached by scrolling.
  js("__p.type('#drawer-body input', 'bookmark 19')");
  std::vector<std::string> expected{"19"};
  for (int i = 190; i < 200; ++i) expected.push_back(std::to_string(i));
  for (int i = 1900; i < 2000; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(walk(), expected);
  js("__p.type('#drawer-body input', 'b2999.test')");
  EXPECT_EQ(settled_view(), json({"2999"}));
}

TEST_F(PanelLists, RedrawDeepInTheListKeepsScrollAndFocus) {
  open_with_helpers();
  add_bookmarks(2000);
  recv(state());
  js("__p.click('#open-bookmarks')");
  js("__l.body().scrollTop = 1200 * 52, true");
  const json view = settled_view();
  ASSERT_GT(view.size(), 4u);
  const std::string key = view[3].get<std::string>();
  const std::string button = "document.querySelector('#drawer-body [data-row-cmd=bookmarkRemove][data-key=\"" + key + "\"]')";
  js(button + ".focus(), true");
  const json scrolled = js("__l.body().scrollTop");

  // A bookmark far above is removed: the rows are redrawn, the focus follows the same bookmark
  // to its new place and the scroll position stays.
  app_.store.bookmarks.erase(app_.store.bookmarks.begin() + 10);
  recv(state());
  EXPECT_EQ(js("document.activeElement.dataset.rowCmd + ':' + document.activeElement.dataset.key"),
            "bookmarkRemove:" + std::to_string(std::stoi(key) - 1));
  EXPECT_EQ(js("__l.body().scrollTop"), scrolled);
  EXPECT_EQ(js("document.activeElement.closest('.row').querySelector('.rtitle').textContent"), "Bookmark " + key);
  EXPECT_TRUE(settled_view().size() > 4u);
}

// The bookmarks bar clips a long list: it draws the buttons that can show and the bar is full to
// its end, as it was with every button drawn; a bookmark past that does not reach the page.
TEST_F(PanelLists, BookmarksBarDrawsWhatCanShowOfALongList) {
  open_with_helpers();
  add_bookmarks(3000);
  recv(state());
  const json bar = js("(() => { const bar = document.getElementById('bookmarks-bar'); const all = bar.querySelectorAll('.bm');"
                      "  const box = bar.getBoundingClientRect(); const last = all[all.length - 1].getBoundingClientRect();"
                      "  return [all.length, all[0].title, last.right > box.right, bar.hidden]; })()");
  ASSERT_TRUE(bar.is_array()) << bar.dump();
  EXPECT_GT(bar[0].get<int>(), 10);
  EXPECT_LT(bar[0].get<int>(), 400);
  EXPECT_EQ(bar[1], "Bookmark 0\nhttps://b0.test/");
  EXPECT_EQ(bar[2], true) << "the drawn buttons run past the bar's end";
  EXPECT_EQ(bar[3], false);
  // A rename among the drawn buttons shows at once.
  app_.store.bookmarks[2].title = "Renamed";
  recv(state());
  EXPECT_EQ(js("document.querySelectorAll('#bookmarks-bar .bm')[2].title"), "Renamed\nhttps://b2.test/");
}

// Keys can come faster than frames: a Tab on the last drawn row draws the next rows before the
// focus moves on, and a Shift+Tab on the first drawn row the rows above it.
TEST_F(PanelLists, TabDrawsTheNextRowsBeforeTheFocusMoves) {
  open_with_helpers();
  add_bookmarks(1000);
  recv(state());
  js("__p.click('#open-bookmarks')");
  ASSERT_FALSE(settled_view().empty());
  const std::string press = R"JS(((shift) => {
    const rows = document.querySelectorAll('#drawer-body .row');
    const row = rows[shift ? 0 : rows.length - 1];
    const button = row.querySelectorAll('[data-row-cmd]')[shift ? 0 : 2];
    const key = Number(button.dataset.key);
    button.focus();
    button.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', shiftKey: shift, bubbles: true }));
    const next = document.querySelector('#drawer-body [data-row-cmd=bookmarkUp][data-key="' + (shift ? key - 1 : key + 1) + '"]');
    return [key, !!next];
  }))JS";
  const json down = js(press + "(false)");
  ASSERT_TRUE(down.is_array());
  EXPECT_GT(down[0].get<int>(), 5);
  EXPECT_EQ(down[1], true);
  // The focus left a scroll into view behind, which lands with a frame: let two frames pass,
  // then scroll until the position stays.
  js("window.__frames = 0, requestAnimationFrame(() => requestAnimationFrame(() => { __frames = 2; })), true");
  ASSERT_TRUE(eval_until("__frames", 2));
  json view;
  for (int i = 0; i < 50; ++i) {
    js("__l.body().scrollTop = 500 * 52, true");
    view = settled_view();
    if (js("__l.body().scrollTop").get<double>() > 400 * 52) break;
  }
  ASSERT_FALSE(view.empty());
  const json up = js(press + "(true)");
  ASSERT_TRUE(up.is_array());
  EXPECT_GT(up[0].get<int>(), 400);
  EXPECT_EQ(up[1], true);
}

// Visits every three hours back from now: many days, each under its label.
const std::string kLongHistory = std::string("(() => {\n  const items = ") + kSendLongHistory + R"JS(;
  // The expected order: a label before the first visit of each local day, then its visits.
  const expected = [];
  let day = null;
  for (const item of items) {
    const that = new Date(item.last * 1000).toDateString();
    if (that !== day) { day = that; expected.push('L'); }
    expected.push(item.url);
  }
  return expected;
})())JS";

TEST_F(PanelLists, LongHistoryShowsEveryVisitUnderItsDayLabel) {
  open_with_helpers();
  recv(state());
  js("__p.click('#open-history')");
  const json expected = js(kLongHistory);
  ASSERT_GT(expected.size(), 400u + 40u);
  EXPECT_LT(js("__p.count('#drawer-body .row')").get<int>(), 100);
  const std::vector<std::string> shown = walk();
  std::vector<std::string> labels;
  std::vector<std::string> order;
  for (const std::string& name : shown) {
    if (name.rfind("L:", 0) == 0) {
      labels.push_back(name.substr(2));
      order.push_back("L");
    } else {
      order.push_back(name);
    }
  }
  EXPECT_EQ(json(order), expected);
  ASSERT_GT(labels.size(), 2u);
  EXPECT_EQ(labels[0], "Today");
  EXPECT_EQ(labels[1], "Yesterday");

  // A search answer while deep in the list shows its few results from the top.
  recv({{"t", "history"},
        {"items", {{{"url", "https://x.test/"}, {"title", "X"}, {"host", "x.test"}, {"last", 1}, {"count", 1}}}}});
  js("__l.body().scrollTop = 0, true");
  const json few = settled_view();
  ASSERT_EQ(few.size(), 2u) << few.dump();
  EXPECT_EQ(few[1], "https://x.test/");
}

}  // namespace
}  // namespace kv::pages_test
