// The new-tab page in the real engine: the greeting by the local hour, the tiles (icon or
// letter, names and tooltips, links only for addresses that cannot run script here), the empty
// state, the search form and the refresh entry point.
#include <memory>
#include <string>
#include <utility>

#include "main/pages/asset_server.h"
#include "main/app/locked_text.h"
#include "page_harness.h"

namespace kv::pages_test {
namespace {

// Replaces Date so that `new Date()` and Date.now() give window.__now when it is set.
constexpr const char* kFixedClock =
    "(function(){var R=Date;window.__now=null;"
    "window.Date=class extends R{constructor(...a){if(a.length===0&&window.__now!==null)super(window.__now);"
    "else super(...a);}static now(){return window.__now!==null?window.__now:R.now();}};})();";

// Each test opens a page through open_newtab, then reads the live DOM with eval. The view and the
// posted_ list are replaced on each open, so one test can load several pages in a row.
class NewTabPage : public PageHarness {
 protected:
  // Loads newtab.html served with `data`; `startup` runs before the page's scripts.
  void open_newtab(const json& data, const std::string& startup = "") {
    platform::WebViewOptions options;
    options.initial_url = "https://korvel.localhost/newtab.html";
    options.bounds = platform::Rect{0, 0, kWindowWidth, kWindowHeight};
    options.visible = true;
    options.scheme_handler = make_ui_asset_handler(std::make_shared<LockedText>(data.dump()));
    // The order matters: kFixedClock sets window.__now to null, so a startup script that sets the
    // time must come after it. The load listener posts the message that the wait below depends on.
    options.startup_script = std::string(kOfflineFavicons) + kFixedClock + startup +
                             "addEventListener('load', () => window.ipc.postMessage('loaded'));";
    options.handlers.on_message = [this](const std::string&, const std::string& body) {
      posted_.push_back(body);
    };
    // A "loaded" message left over from an earlier open would end the wait at once, so the old
    // view is dropped and the list emptied before the new view is created.
    view_.reset();
    posted_.clear();
    auto view = platform_->create_web_view(*window_, *context_, std::move(options));
    // ASSERT_TRUE returns from the enclosing function, which therefore has to return void; on
    // failure view_ stays empty.
    ASSERT_TRUE(view.ok()) << view.error();
    view_ = std::move(*view);
    ASSERT_TRUE(pump_until([&] { return !posted_.empty(); })) << "the page never loaded";
  }

  static json look(json tiles, bool favicons = false, const char* lang = "en") {
    return {{"accent", "korvel"}, {"favicons", favicons}, {"lang", lang}, {"theme", "dark"}, {"tiles", std::move(tiles)}};
  }
  static json tile(const char* url, const char* title, const char* host) {
    return {{"host", host}, {"title", title}, {"url", url}};
  }

  // Each tile as [name, letter or "img", tooltip, href or null].
  json drawn_tiles() {
    // getAttribute gives the address as written and null when there is no href, whereas a.href
    // would give a resolved, normalised address.
    return eval(
        "Array.from(document.querySelectorAll('#tiles .tile')).map(a => ["
        "a.querySelector('.name').textContent,"
        "a.querySelector('.fav img') ? 'img' : a.querySelector('.fav').textContent,"
        "a.title, a.getAttribute('href')])");
  }
};

TEST_F(NewTabPage, GreetingFollowsTheLocalHour) {
  struct Case {
    int hour;
    int minute;
    const char* key;
  };
  // The pairs sit on both sides of a change: 4:59 is still night and 5:00 is morning, 11:59 is
  // morning and 12:00 afternoon, 17:59 is afternoon and 18:00 evening.
  const Case cases[] = {{4, 59, "newtab.night"},     {5, 0, "newtab.morning"}, {11, 59, "newtab.morning"},
                        {12, 0, "newtab.afternoon"}, {17, 59, "newtab.afternoon"}, {18, 0, "newtab.evening"},
                        {0, 0, "newtab.night"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    // The Date constructor counts months from zero and takes local time, so this is 5 January at
    // the given hour in whatever time zone the test runs.
    open_newtab(look(json::array()), "window.__now=new Date(2026,0,5," + std::to_string(c.hour) + "," +
                                         std::to_string(c.minute) + ").getTime();");
    EXPECT_EQ(eval("document.getElementById('greeting').textContent === KV.t('" + std::string(c.key) + "')"), true);
    // Any separator passes, but both numbers need two digits: at 5:00 the text "05:00" matches and
    // "5:00" does not.
    EXPECT_EQ(eval("/\\d\\d\\D+\\d\\d/.test(document.getElementById('clock').textContent)"), true);
  }
}

TEST_F(NewTabPage, TilesShowNameLetterAndTooltipAsText) {
  // The letter comes from the host, not the title: "E" on été.test gives "É", and an empty host
  // gives "?". An empty title falls back to the host for the name, yet leaves the tooltip starting
  // with a newline.
  open_newtab(look({tile("https://a.test/", "<b>A</b> & co", "a.test"), tile("https://b.test/", "", "b.test"),
                    tile("javascript:alert(1)", "Run", ""), tile("https://\xc3\xa9t\xc3\xa9.test/", "E", "\xc3\xa9t\xc3\xa9.test")}));
  // The raw string needs its own delimiter because alert(1)" contains the sequence that would end
  // a plain one.
  EXPECT_EQ(drawn_tiles(), json::parse(R"j([
    ["<b>A</b> & co", "A", "<b>A</b> & co\nhttps://a.test/", "https://a.test/"],
    ["b.test", "B", "\nhttps://b.test/", "https://b.test/"],
    ["Run", "?", "Run\njavascript:alert(1)", null],
    ["E", "\u00c9", "E\nhttps://\u00e9t\u00e9.test/", "https://\u00e9t\u00e9.test/"]
  ])j"));
  EXPECT_EQ(eval("document.querySelectorAll('#tiles b').length"), 0) << "a title never becomes markup";
  EXPECT_EQ(eval("document.title === KV.t('tab.new')"), true);
}

TEST_F(NewTabPage, SiteIconThatFailsIsReplacedByTheLetter) {
  // Passing true turns site icons on. The second tile has no host, so its fallback is "?".
  open_newtab(look({tile("https://a.test/", "A", "a.test"), tile("https://b.test/", "B", "")}, true));
  // The favicon service is unreachable in tests: the image is tried, then becomes the letter.
  EXPECT_TRUE(eval_until("Array.from(document.querySelectorAll('#tiles .fav')).map(f => f.textContent).join()",
                         "A,?"));
  EXPECT_EQ(eval("document.querySelectorAll('#tiles img').length"), 0);
}

TEST_F(NewTabPage, NoTilesShowTheEmptyText) {
  struct Case {
    const char* why;
    json data;
  };
  // The bare object has no tiles and no theme, so the dark theme checked below must also hold
  // without served data.
  const Case cases[] = {{"served before the first refresh", json::object()}, {"no tiles", look(json::array())}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    open_newtab(c.data);
    EXPECT_EQ(eval("Array.from(document.getElementById('tiles').children).map(e => e.className)"),
              json::array({"empty-tiles"}));
    EXPECT_EQ(eval("document.querySelector('.empty-tiles').textContent === KV.t('newtab.empty')"), true);
    EXPECT_EQ(eval("document.documentElement.getAttribute('data-theme')"), "dark");
  }
}

TEST_F(NewTabPage, SearchSubmitsOnlyTextThatIsNotBlank) {
  open_newtab(look(json::array()));
  // The test's own listener runs after the page's, records the outcome and keeps the page here.
  eval("window.__submits=[];window.addEventListener('submit',e=>{__submits.push(e.defaultPrevented?null:"
       "new URLSearchParams(new FormData(e.target)).toString());e.preventDefault();}),true");
  // requestSubmit fires the submit event, which form.submit() would skip. Three spaces are
  // cancelled by the page and recorded as null; "a b" goes through as "q=a+b".
  eval("(() => {const f=document.getElementById('search'),q=document.getElementById('q');"
       "q.value='   ';f.requestSubmit();q.value='a b';f.requestSubmit();return true;})()");
  EXPECT_EQ(eval("window.__submits"), json::parse(R"([null, "q=a+b"])"));
  EXPECT_EQ(eval("[new URL(document.getElementById('search').action).pathname, document.getElementById('search').method]"),
            json::parse(R"(["/search", "get"])"));
}

TEST_F(NewTabPage, RefreshRedrawsTilesAndRetranslatesOnANewLanguage) {
  open_newtab(look(json::array()));
  const std::string english = eval("document.getElementById('q').placeholder");
  // The dumped JSON serves directly as the script argument, and the trailing true gives eval a
  // plain result.
  eval("window.__korvelRefresh(" + look({tile("https://n.test/", "N", "n.test")}, false, "de").dump() + "),true");
  EXPECT_EQ(drawn_tiles(), json::parse(R"([["N", "N", "N\nhttps://n.test/", "https://n.test/"]])"));
  EXPECT_EQ(eval("document.documentElement.lang"), "de");
  EXPECT_EQ(eval("document.getElementById('q').placeholder === KV.t('newtab.placeholder')"), true);
  // The check against KV.t alone would also pass if neither side had changed language, so the text
  // must differ from the English one saved before the refresh.
  EXPECT_NE(eval("document.getElementById('q').placeholder"), english);
  EXPECT_EQ(eval("document.title === KV.t('tab.new')"), true);
  EXPECT_EQ(eval("window.NEWTAB.lang"), "en") << "the served data is left as it was";
}

// Regression: in Arabic a long Latin title lost its beginning (it was cut at the wrong end).
TEST_F(NewTabPage, TileNamesTakeTheirOwnDirection) {
  const json tiles = {tile("https://l.test/", "Latin Title Much Too Long For Its Tile", "l.test"),
                      tile("https://a.test/", "عنوان عربي طويل جدا لا يتسع في المربع", "a.test")};
  for (const char* lang : {"en", "ar"}) {
    SCOPED_TRACE(lang);
    open_newtab(look(tiles, false, lang));
    ASSERT_EQ(eval(kTextRunProbe), true);
    // [first character shown, reads left to right] of each tile name.
    EXPECT_EQ(eval("[...document.querySelectorAll('#tiles .name')].map((n) => __textRun(n).slice(0, 2))"),
              json::parse("[[true, true], [true, false]]"));
  }
}

}  // namespace
}  // namespace kv::pages_test
