// The new-tab data: which bookmarks and history visits become tiles and in what order, the text
// written for the page, and which open tabs are told about it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../fake_browser.h"
#include "main/app/internal_urls.h"
#include "main/loop/user_event_handler.h"
#include "main/pages/newtab_data.h"
#include "main/tabs/tabs.h"

namespace kv::testing {
namespace {

// Puts bookmarks and visits into a fake browser's store, rebuilds the new-tab data, and checks the
// JSON that comes out and the scripts the tabs receive. The usual path is to replace the store's
// lists, call refresh_newtab_pages, then parse the text from newtab_data back into TileText
// values, so the refresh has to come after the store change. The last two tests watch the views
// instead: they count scripts before the step under test and compare afterwards. The final one
// goes through handle_user_event rather than refreshing directly.
struct TileText {
  std::string url;
  std::string title;
  std::string host;
  bool operator==(const TileText&) const = default;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TileText for a failed comparison to show the three texts.
void PrintTo(const TileText& tile, std::ostream* out) {
  *out << "{" << tile.url << " | " << tile.title << " | " << tile.host << "}";
}

// Keeps the array's order, which the tests compare. A missing key or a value that is not a string
// throws, so a change in the data's shape fails the test instead of giving blank texts.
std::vector<TileText> tiles_of(const std::string& text) {
  const auto data = nlohmann::json::parse(text);
  std::vector<TileText> tiles;
  for (const auto& tile : data.at("tiles")) {
    tiles.push_back({tile.at("url").get<std::string>(), tile.at("title").get<std::string>(),
                     tile.at("host").get<std::string>()});
  }
  return tiles;
}

Bookmark bookmark(std::string url, std::string title) { return Bookmark{std::move(url), std::move(title), 1}; }
// The count comes before the time here but after it in Visit, so the two swap places on the way:
// visit(url, title, 3, 7) means three visits, the latest at 7.
Visit visit(std::string url, std::string title, uint32_t count, uint64_t last) {
  return Visit{std::move(url), std::move(title), last, count};
}

class NewTabData : public ::testing::Test {
 protected:
  // The tiles written after a refresh over these bookmarks and this history (newest first).
  std::vector<TileText> tiles_for(std::vector<Bookmark> bookmarks, std::vector<Visit> history) {
    AppState& state = browser_.started();
    state.store.bookmarks = std::move(bookmarks);
    state.store.history = std::move(history);
    // Reading newtab_data before this call would give the text of the start-up refresh, which has
    // no tiles yet.
    refresh_newtab_pages(state);
    return tiles_of(state.newtab_data->get());
  }
  FakeBrowser browser_;
};

TEST(NewTabTiles, SelectionAndOrder) {
  struct Case {
    const char* name;
    std::vector<Bookmark> bookmarks;
    std::vector<Visit> history;
    std::vector<TileText> expect;
  };
  // The entry that stands for a host is picked by its place in the history, not by its count: in
  // the www case "New" has 1 visit and "Old" has 9, yet "New" is expected. Ranking then goes by
  // count and time: "M" leads with 9 visits at time 1, "L" (3 visits, time 8) beats "T1" and "T2"
  // (3, 7), which keep their history order, and "E" (3, 5) comes last.
  const Case cases[] = {
      {"nothing to show", {}, {}, {}},
      {"bookmarks keep their order and their titles, also empty and same-host ones",
       {bookmark("https://www.b.test/x", "B"), bookmark("https://a.test/", ""),
        bookmark("https://b.test/y", "B2")},
       {},
       {{"https://www.b.test/x", "B", "b.test"},
        {"https://a.test/", "", "a.test"},
        {"https://b.test/y", "B2", "b.test"}}},
      {"a bookmarked host leading the history is shown once, as the bookmark",
       {bookmark("https://a.test/home", "Mine")},
       {visit("https://a.test/page", "Page", 50, 9), visit("https://c.test/", "C", 2, 9)},
       {{"https://a.test/home", "Mine", "a.test"}, {"https://c.test/", "C", "c.test"}}},
      {"www and bare host are one host; the newer visit stands for it",
       {},
       {visit("https://www.a.test/new", "New", 1, 5), visit("https://a.test/old", "Old", 9, 4)},
       {{"https://www.a.test/new", "New", "a.test"}}},
      {"more visits first, then the later visit, then history order",
       {},
       {visit("https://t1.test/", "T1", 3, 7), visit("https://early.test/", "E", 3, 5),
        visit("https://many.test/", "M", 9, 1), visit("https://t2.test/", "T2", 3, 7),
        visit("https://late.test/", "L", 3, 8)},
       {{"https://many.test/", "M", "many.test"},
        {"https://late.test/", "L", "late.test"},
        {"https://t1.test/", "T1", "t1.test"},
        {"https://t2.test/", "T2", "t2.test"},
        {"https://early.test/", "E", "early.test"}}},
      {"a visit without a title is named by its host",
       {},
       {visit("https://www.q.test/a", "", 1, 1)},
       {{"https://www.q.test/a", "q.test", "q.test"}}},
      {"addresses without a host share the one empty host",
       {},
       {visit("about:blank", "", 1, 2), visit("data:text/plain,x", "D", 5, 1)},
       {{"about:blank", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new browser for each case keeps one case's store and data out of the next.
    FakeBrowser browser;
    AppState& state = browser.started();
    state.store.bookmarks = c.bookmarks;
    state.store.history = c.history;
    refresh_newtab_pages(state);
    EXPECT_EQ(tiles_of(state.newtab_data->get()), c.expect);
  }
}

// Bookmarks take at most 8 of the 12 places. Visit i has count i + 1 and they share one time, so
// the count alone ranks them and reverses the list: h29 with 30 visits comes ninth, h26 with 27
// comes twelfth.
TEST_F(NewTabData, TenBookmarksGiveEightAndHistoryFillsToTwelve) {
  std::vector<Bookmark> bookmarks;
  for (int i = 0; i < 10; ++i) bookmarks.push_back(bookmark("https://b" + std::to_string(i) + ".test/", "B"));
  std::vector<Visit> history;
  for (int i = 0; i < 30; ++i) {
    history.push_back(visit("https://h" + std::to_string(i) + ".test/", "H", static_cast<uint32_t>(i + 1), 1));
  }
  const auto tiles = tiles_for(bookmarks, history);
  // Fatal on purpose, since the loops below index up to tiles[11].
  ASSERT_EQ(tiles.size(), 12u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tiles[i].url, bookmarks[i].url);
  // The most visited hosts follow: counts 30, 29, 28, 27.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tiles[8 + i].host, "h" + std::to_string(29 - i) + ".test");
}

TEST_F(NewTabData, ManyHistoryHostsStopAtTwelve) {
  std::vector<Visit> history;
  // With equal counts the time decides: h0 has 100 and h11 has 89, so h12 with 88 is the first
  // host left out.
  for (int i = 0; i < 30; ++i) history.push_back(visit("https://h" + std::to_string(i) + ".test/", "H", 1, 100 - i));
  const auto tiles = tiles_for({}, history);
  ASSERT_EQ(tiles.size(), 12u);
  EXPECT_EQ(tiles.front().host, "h0.test");
  EXPECT_EQ(tiles.back().host, "h11.test");
}

TEST_F(NewTabData, TextIsCompactWithSortedKeysAndTheLookSettings) {
  AppState& state = browser_.started();
  EXPECT_EQ(tiles_of(state.newtab_data->get()), std::vector<TileText>{}) << "start-up refreshes";
  state.settings.theme = "light";
  state.settings.accent = "ocean";
  state.settings.ui_lang = "";
  state.settings.favicons = false;
  // The quotes and the backslash need JSON escapes, while the slash in </script> is expected to
  // pass through unchanged.
  state.store.bookmarks = {bookmark("https://a.test/?q=\"x\"", "</script><b>\"\\")};
  refresh_newtab_pages(state);
  EXPECT_EQ(state.newtab_data->get(),
            R"({"accent":"ocean","favicons":false,"lang":"","theme":"light","tiles":[)"
            R"({"host":"a.test","title":"</script><b>\"\\","url":"https://a.test/?q=\"x\""}]})");
}

TEST_F(NewTabData, BrokenUtf8InATitleIsReplacedNotFatal) {
  // The byte 0xFF never occurs in valid UTF-8, and nlohmann's dump throws on it by default; the
  // title is expected to carry U+FFFD (EF BF BD) in its place.
  const auto tiles = tiles_for({}, {visit("https://a.test/", std::string("ok\xff"), 1, 1)});
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0].title, "ok\xEF\xBF\xBD");
}

TEST_F(NewTabData, OnlyOpenNewTabPagesAreRefreshedPrivateOnesIncluded) {
  browser_.write_session({newtab_page_url(), "https://a.test/", newtab_page_url() + "?from=x",
                          "https://korvel.localhost/chrome.html"},
                         0);
  AppState& state = browser_.started();
  ASSERT_TRUE(create_tab(state, newtab_page_url(), TabPrivacy::Private, TabActivation::Background).ok());
  ASSERT_EQ(state.tabs.size(), 5u);
  std::vector<std::size_t> before;
  for (std::size_t i = 0; i < state.tabs.size(); ++i) before.push_back(browser_.view(i).scripts().size());
  const std::size_t ui_before = browser_.ui_messages();

  state.store.bookmarks = {bookmark("https://n.test/", "N")};
  refresh_newtab_pages(state);
  // Taken from the data after the refresh, so this text would match even if the data were stale;
  // the search for n.test at the end shows that the new bookmark is in it.
  const std::string expected =
      "window.__korvelRefresh&&window.__korvelRefresh(" + state.newtab_data->get() + ")";
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    SCOPED_TRACE(state.tabs[i].url);
    const auto& scripts = browser_.view(i).scripts();
    if (is_newtab_url(state.tabs[i].url)) {
      ASSERT_EQ(scripts.size(), before[i] + 1);
      EXPECT_EQ(scripts.back(), expected);
    } else {
      EXPECT_EQ(scripts.size(), before[i]);
    }
  }
  EXPECT_EQ(browser_.ui_messages(), ui_before) << "the UI page is not a new-tab page";
  EXPECT_NE(expected.find("n.test"), std::string::npos);
}

// Regression: a tile kept the host as its text until the next start, because the title that
// arrives after the visit was recorded never reached the open new-tab pages.
TEST_F(NewTabData, AVisitsLateTitleReachesTheOpenNewTabPages) {
  browser_.write_session({newtab_page_url(), "https://a.test/"}, 1);
  AppState& state = browser_.started();
  const uint64_t page = state.tabs[1].id;
  handle_user_event(state, UrlChanged{"https://a.test/", page, false});
  // Counted after the address change, so that a refresh caused by the visit itself is not mistaken
  // for the title's.
  const std::size_t before = browser_.view(0).scripts().size();

  handle_user_event(state, TitleChanged{"Page A", page});
  ASSERT_EQ(browser_.view(0).scripts().size(), before + 1);
  EXPECT_NE(browser_.view(0).scripts().back().find("\"title\":\"Page A\""), std::string::npos);

  handle_user_event(state, TitleChanged{"Page A", page});
  EXPECT_EQ(browser_.view(0).scripts().size(), before + 1) << "an unchanged title refreshes nothing";
}

}  // namespace
}  // namespace kv::testing
