// The drawer panels of the UI page in the real engine: history, bookmarks, downloads, site
// information and extensions, what they draw from the host's messages and what they send.
#include "panel_fixture.h"

namespace kv::pages_test {
namespace {

using PanelsPage = PanelPageTest;

// History items built in the page from its own clock: noon today, noon yesterday, a day of
// this year (when there is one before yesterday) and a day of last year.
constexpr const char* kHistoryAcrossDays = R"JS((() => {
  const now = new Date();
  const at = (y, m, d, h) => Math.floor(new Date(y, m, d, h).getTime() / 1000);
  const y = now.getFullYear(), m = now.getMonth(), d = now.getDate();
  const items = [
    { url: 'https://a.test/', title: 'Today', host: 'a.test', last: at(y, m, d, 0) + 60, count: 1 },
    { url: 'https://b.test/', title: '', host: 'b.test', last: at(y, m, d - 1, 23) + 59 * 60, count: 2 },
    { url: 'https://c.test/', title: 'Yesterday too', host: 'c.test', last: at(y, m, d - 1, 0), count: 1 },
    { url: 'https://d.test/', title: 'Last year', host: 'd.test', last: at(y - 1, 2, 14, 9), count: 1 }
  ];
  kv.recv({ t: 'history', items });
  return true;
})())JS";

// Four visits give three labels, because 23:59 and 00:00 of yesterday fall on the same local day.
// Both sit right at the day's edges, so grouping by UTC or by 24-hour distance from now would
// split or shift them in many time zones.
TEST_F(PanelsPage, HistoryGroupsByLocalDayShowsTitlesOrHostsAndTimes) {
  open_chrome();
  recv(state());
  js("__p.click('#open-history')");
  // sent() goes through settle(), which waits for a marker posted after the click. It also uses up
  // the messages of other types, so a later sent() does not see them.
  const std::vector<json> asked = sent("history");
  ASSERT_EQ(asked.size(), 1u);
  // A braced list of pairs that start with a string becomes a JSON object, and objects compare by
  // key and value, so the order of the keys does not matter here.
  EXPECT_EQ(asked[0], json({{"q", ""}, {"t", "history"}}));
  ASSERT_EQ(js(kHistoryAcrossDays), true);
  const json labels = js("__p.texts('#drawer-body .group')");
  ASSERT_EQ(labels.size(), 3u) << labels.dump();
  EXPECT_EQ(labels[0], "Today");
  EXPECT_EQ(labels[1], "Yesterday");
  // Last year's day carries its year, in the page language's long form.
  EXPECT_EQ(labels[2], js("new Intl.DateTimeFormat('en', {weekday: 'long', day: 'numeric', "
                          "month: 'long', year: 'numeric'}).format(new Date(new Date().getFullYear() - 1, 2, 14))"));
  // The second visit has an empty title, so its host b.test stands in for it.
  EXPECT_EQ(js("__p.texts('#drawer-body .row .rtitle')"),
            json({"Today", "b.test", "Yesterday too", "Last year"}));
  // The times follow from the items: midnight plus 60 seconds is 00:01, and 23:00 plus 59 * 60
  // seconds is 23:59.
  EXPECT_EQ(js("__p.texts('#drawer-body .row .rmeta')"), json({"00:01", "23:59", "00:00", "09:00"}));
  EXPECT_EQ(js("__p.node('#drawer-body .row').dataset.url"), "https://a.test/");
}

// Regression: the rows moved about 10 px sideways when the list became scrollable or stopped
// being so (the scroll bar took its width from the rows).
TEST_F(PanelsPage, HistoryRowsKeepTheirPlaceWhenTheListScrolls) {
  for (const char* lang : {"en", "ar"}) {
    SCOPED_TRACE(lang);
    restart();
    app_.settings.ui_lang = lang;
    open_chrome();
    recv(state());
    js("__p.click('#open-history')");
    // Measured from the drawer's edges, which slide in as it opens.
    const char* kFirstRow = "(() => { const b = __p.node('#drawer-body'), r = __p.node('#drawer-body .row')"
                            ".getBoundingClientRect(), d = __p.node('#drawer').getBoundingClientRect();"
                            " return [b.scrollHeight > b.clientHeight, Math.round(r.left - d.left),"
                            " Math.round(d.right - r.right)]; })()";
    recv({{"t", "history"},
          {"items", {{{"url", "https://a.test/"}, {"title", "A"}, {"host", "a.test"}, {"last", 1}, {"count", 1}}}}});
    const json few = js(kFirstRow);
    js(kSendLongHistory);
    const json many = js(kFirstRow);
    EXPECT_EQ(few[0], false);
    EXPECT_EQ(many[0], true);
    EXPECT_EQ(few[1], many[1]) << few << many;
    EXPECT_EQ(few[2], many[2]) << few << many;
  }
}

TEST_F(PanelsPage, HistorySearchRemoveClearAndReopening) {
  open_chrome();
  recv(state());
  js("__p.click('#open-history')");
  settle();
  recv({{"t", "history"},
        {"items", {{{"url", "https://a.test/"}, {"title", "A"}, {"host", "a.test"}, {"last", 1}, {"count", 1}}}}});
  js("__p.type('#drawer-body input', 'rust')");
  ASSERT_TRUE(pump_until([&] {
    for (const std::string& p : posted_) {
      if (p == R"({"t":"history","q":"rust"})") return true;
    }
    return false;
  })) << "the search goes out after the pause";
  settle();
  // A redraw keeps the tool row, its text and its focus.
  recv({{"t", "history"}, {"items", json::array()}});
  EXPECT_EQ(js("__p.node('#drawer-body input').value"), "rust");
  EXPECT_EQ(js("document.activeElement === __p.node('#drawer-body input')"), true);
  EXPECT_EQ(js("__p.texts('#drawer-body .empty')"), json({"No history yet. Pages you visit will appear here."}));
  // Told of a change, the panel asks again with its search text.
  recv({{"t", "historyChanged"}});
  EXPECT_EQ(sent("history"), std::vector<json>({{{"q", "rust"}, {"t", "history"}}}));

  recv({{"t", "history"},
        {"items", {{{"url", "https://a.test/x"}, {"title", "A"}, {"host", "a.test"}, {"last", 1}, {"count", 1}}}}});
  js("__p.click('#drawer-body [data-row-cmd=historyRemove]')");
  EXPECT_EQ(sent("historyRemove"), std::vector<json>({{{"t", "historyRemove"}, {"url", "https://a.test/x"}}}));
  EXPECT_EQ(js("__p.count('#drawer')") , 1) << "a row button does not open the row";
  EXPECT_EQ(js("__p.node('#drawer').hidden"), false);

  // Clearing asks first; a refusal sends nothing.
  js("__p.click('#drawer-body .tools button'), __p.reply(false)");
  EXPECT_TRUE(sent("historyClear").empty());
  js("__p.click('#drawer-body .tools button'), __p.reply(true)");
  EXPECT_EQ(sent("historyClear").size(), 1u);
  EXPECT_EQ(js("__p.dialogs[0][1]"), "Clear all browsing history?");

  // The button again closes the panel; opening it anew asks with an empty query.
  js("__p.click('#open-history')");
  EXPECT_EQ(js("__p.node('#drawer').hidden"), true);
  js("__p.click('#open-history')");
  EXPECT_EQ(sent("history"), std::vector<json>({{{"q", ""}, {"t", "history"}}}));
  EXPECT_EQ(js("__p.node('#drawer-body input').value"), "");
}

// The same markup goes through three panels as bookmark title, download name and visit title, and
// markup also stands in two of the addresses. If a payload ran as code, it would leave
// window.__owned set.
TEST_F(PanelsPage, HostileTitlesAddressesAndNamesAreShownAsText) {
  open_chrome();
  const std::string hostile = "<img src=x onerror=\"window.__owned=1\"><b>bold</b>";
  // The quote and bracket after the host would end an attribute and its tag if the address were
  // pasted into HTML text.
  app_.store.bookmarks.push_back({"https://h.test/\"><script>window.__owned=2</script>", hostile, 1});
  recv(state());
  js("__p.click('#open-bookmarks')");
  // Equality with the whole string is the proof: had the title been parsed as HTML, textContent
  // would be just "bold".
  EXPECT_EQ(js("__p.node('#drawer-body .rtitle').textContent"), hostile);
  recv({{"t", "downloads"},
        {"items", {{{"id", 3}, {"name", hostile}, {"path", "/tmp/x"}, {"state", "done"},
                    {"url", "https://h.test/f"}, {"started", 1}}}}});
  js("__p.click('#open-downloads')");
  EXPECT_EQ(js("__p.node('#drawer-body .rtitle').textContent"), hostile);
  js("__p.click('#open-history')");
  recv({{"t", "history"},
        {"items", {{{"url", "https://h.test/<b>"}, {"title", hostile}, {"host", "h.test"}, {"last", 1}, {"count", 1}}}}});
  EXPECT_EQ(js("__p.node('#drawer-body .rtitle').textContent"), hostile);
  EXPECT_EQ(js("__p.node('#drawer-body .rsub').textContent"), "https://h.test/<b>");
  // This count sees the history panel, the one open now. The __owned check after it reaches
  // further back, because a value set while the earlier panels were drawn would still be there.
  EXPECT_EQ(js("__p.count('#drawer-body img, #drawer-body b, #drawer-body script')"), 0);
  EXPECT_EQ(js("window.__owned === undefined"), true);
}

TEST_F(PanelsPage, BookmarkRowsMoveRenameRemoveAndSearch) {
  open_chrome();
  app_.store.bookmarks = {{"https://one.test/", "One", 1}, {"https://two.test/", "Two", 2},
                          {"https://three.test/", "Three", 3}};
  recv(state());
  js("__p.click('#open-bookmarks')");
  settle();
  EXPECT_EQ(js("__p.texts('#drawer-body .rtitle')"), json({"One", "Two", "Three"}));
  EXPECT_EQ(js("document.activeElement === __p.node('#drawer-body input')"), true);

  js("__p.rowClick(0, 'bookmarkUp')");
  js("__p.rowClick(2, 'bookmarkUp')");
  EXPECT_EQ(sent("bookmarkMove"),
            std::vector<json>({{{"t", "bookmarkMove"}, {"to", 0}, {"url", "https://one.test/"}},
                               {{"t", "bookmarkMove"}, {"to", 1}, {"url", "https://three.test/"}}}));

  // Rename: cancelling sends nothing; an empty answer is sent as typed.
  js("__p.rowClick(1, 'bookmarkRename'), __p.reply(false)");
  EXPECT_TRUE(sent("bookmarkRename").empty());
  EXPECT_EQ(js("__p.dialogs[0]"), json({"prompt", "Rename bookmark", "Two"}));
  js("__p.rowClick(1, 'bookmarkRename'), __p.reply('')");
  EXPECT_EQ(sent("bookmarkRename"),
            std::vector<json>({{{"t", "bookmarkRename"}, {"title", ""}, {"url", "https://two.test/"}}}));
  js("__p.rowClick(1, 'bookmarkRemove')");
  EXPECT_EQ(sent("bookmarkRemove"), std::vector<json>({{{"t", "bookmarkRemove"}, {"url", "https://two.test/"}}}));
  EXPECT_EQ(js("__p.dialogs.length"), 2) << "removing asks nothing";

  // The search matches titles and addresses, case aside; a miss shows the empty state.
  js("__p.type('#drawer-body input', 'THR')");
  EXPECT_EQ(js("__p.texts('#drawer-body .rtitle')"), json({"Three"}));
  js("__p.type('#drawer-body input', 'two.test')");
  EXPECT_EQ(js("__p.texts('#drawer-body .rtitle')"), json({"Two"}));
  js("__p.type('#drawer-body input', 'nothing')");
  EXPECT_EQ(js("__p.count('#drawer-body .empty')"), 1);
}

// A state push that leaves the bookmarks as they were (a tab title or loading change) must not
// rebuild the list: the scroll position, the rows and the focus stay.
TEST_F(PanelsPage, BookmarksPanelRedrawsOnlyWhenBookmarksChange) {
  open_chrome();
  for (int i = 0; i < 300; ++i) {
    // The third value is the bookmark's own number. The data-key used below is the row's position
    // in the list; the two agree here because both count from 0.
    app_.store.bookmarks.push_back({"https://b" + std::to_string(i) + ".test/", "Bookmark " + std::to_string(i), static_cast<uint64_t>(i)});
  }
  recv(state());
  js("__p.click('#open-bookmarks')");
  // With the 52 pixels a row that the long list tests reckon with, 2000 / 52 is about 38, which
  // puts row 39 near the top of the view.
  js("__p.node('#drawer-body').scrollTop = 2000, true");
  // The position is read back instead of assumed to be 2000, since the engine may clamp it to the
  // height of the list.
  const json scrolled = js("__p.node('#drawer-body').scrollTop");
  ASSERT_GT(scrolled.get<double>(), 1000);
  // The long list draws the rows in view, which follow the scroll.
  const std::string rename39 = "__p.node('#drawer-body [data-row-cmd=bookmarkRename][data-key=\"39\"]')";
  // Rows for a new scroll position are drawn some time after it is set, so the button may not
  // exist yet, and focusing it at once would throw.
  ASSERT_TRUE(eval_until("!!document.querySelector('#drawer-body [data-row-cmd=bookmarkRename][data-key=\"39\"]')",
                         true));
  // Keeps the element itself in a global that outlives this script call. isConnected later tells
  // whether this very row is still in the document or was replaced by a similar one.
  js("window.__row = " + rename39 + ".closest('.row'), " + rename39 + ".focus(), true");
  recv(state("https://site.test/"));  // a tab changed: the bookmarks did not
  EXPECT_EQ(js("__p.node('#drawer-body').scrollTop"), scrolled);
  EXPECT_EQ(js("window.__row.isConnected"), true);
  EXPECT_EQ(js("document.activeElement.dataset.rowCmd + ':' + document.activeElement.dataset.key"),
            "bookmarkRename:39");

  // A changed list is redrawn in place: same scroll, the focus on the same button again.
  app_.store.bookmarks[5].title = "Renamed";
  recv(state("https://site.test/"));
  // Shows that the rows really were rebuilt. Without this, the scroll and focus checks that follow
  // would also pass if the page had ignored the change.
  EXPECT_EQ(js("window.__row.isConnected"), false);
  EXPECT_EQ(js("__p.node('#drawer-body').scrollTop"), scrolled);
  EXPECT_EQ(js("document.activeElement.dataset.rowCmd + ':' + document.activeElement.dataset.key"),
            "bookmarkRename:39");
  // At the top the first drawn row is bookmark 0, so index 5 among the drawn rows is bookmark 5
  // again. The wait covers the time until those rows are drawn.
  js("__p.node('#drawer-body').scrollTop = 0, true");
  EXPECT_TRUE(eval_until("__p.texts('#drawer-body .rtitle')[5]", "Renamed"));
}

TEST_F(PanelsPage, DownloadRowsFollowTheirStates) {
  open_chrome();
  recv(state());
  // One item for each of three states, sent while the panel is still closed: the badge has to
  // follow the message without the panel being drawn.
  recv({{"t", "downloads"},
        {"items", {{{"id", 1}, {"name", "a.zip"}, {"path", ""}, {"state", "progress"}, {"url", "https://www.files.test/a"}, {"started", 1}},
                   {{"id", 2}, {"name", "b.pdf"}, {"path", "/d/b.pdf"}, {"state", "done"}, {"url", "https://files.test/b"}, {"started", 2}},
                   {{"id", 3}, {"name", "c.iso"}, {"path", ""}, {"state", "failed"}, {"url", "not a url"}, {"started", 3}}}}});
  EXPECT_EQ(js("__p.node('#dl-badge').hidden"), false) << "a download in progress lights the dot";
  js("__p.click('#open-downloads')");
  settle();
  EXPECT_EQ(js("__p.texts('#drawer-body .rtitle')"), json({"a.zip", "b.pdf", "c.iso"}));
  EXPECT_EQ(js("__p.texts('#drawer-body .rsub')"),
            json({"Downloading · files.test", "Completed · files.test", "Failed"}));
  EXPECT_EQ(js("[...document.querySelectorAll('#drawer-body .row')].map((r) => !!r.querySelector('.progress'))"),
            json({true, false, false}));
  // The two buttons are downloadOpen and downloadFolder of b.pdf.
  EXPECT_EQ(js("__p.count('#drawer-body [data-row-cmd]')"), 2) << "only the finished one has buttons";
  EXPECT_EQ(js("__p.count('#drawer-body .row[data-url]')"), 0) << "download rows open nothing";
  js("__p.click('[data-row-cmd=downloadOpen]')");
  js("__p.click('[data-row-cmd=downloadFolder]')");
  js("__p.click('[data-action=downloadsFolder]')");
  js("__p.click('[data-action=downloadsClear]')");
  // Holds whole messages, so one comparison covers their order, their ids and that nothing else
  // was sent. Row actions carry the id, not the path.
  std::vector<json> types;
  for (const json& m : settle()) types.push_back(m);
  EXPECT_EQ(types, std::vector<json>({{{"id", 2}, {"t", "downloadOpen"}}, {{"id", 2}, {"t", "downloadFolder"}},
                                      {{"t", "downloadsFolder"}}, {{"t", "downloadsClear"}}}));
  recv({{"t", "downloads"}, {"items", json::array()}});
  EXPECT_EQ(js("__p.count('#drawer-body .empty')"), 1);
  EXPECT_EQ(js("__p.node('#dl-badge').hidden"), true);
}

// Regression: a download in progress was drawn as a 16 px strip, its name under the tool row and
// no bar (the row took the look of the bar inside it), in light and dark alike.
TEST_F(PanelsPage, DownloadRowsAreDrawnWholeAtEveryState) {
  // Each row's name, its second line and (in progress) the bar, measured against the row and the
  // tool row above: [row height, name visible in the row, second line below the name, bar height,
  // bar gap above, bar width = text width].
  constexpr const char* kRowGeometry = R"JS((() => {
    const tools = __p.node('#drawer-body .tools').getBoundingClientRect();
    return [...document.querySelectorAll('#drawer-body .row')].map((row) => {
      const r = row.getBoundingClientRect();
      const title = row.querySelector('.rtitle').getBoundingClientRect();
      const sub = row.querySelector('.rsub').getBoundingClientRect();
      const text = row.querySelector('.rtext').getBoundingClientRect();
      const bar = row.querySelector('.progress');
      const b = bar ? bar.getBoundingClientRect() : null;
      return [row.dataset.state, Math.round(r.height) >= 40,
              title.height > 10 && title.top >= r.top && title.top >= tools.bottom && title.bottom <= r.bottom,
              sub.top >= title.bottom && sub.bottom <= r.bottom,
              b ? Math.round(b.height) : 0, b ? Math.round(b.top - sub.bottom) : 0,
              b ? Math.round(b.width) === Math.round(text.width) : true];
    });
  })())JS";
  for (const char* theme : {"dark", "light"}) {
    SCOPED_TRACE(theme);
    restart();
    app_.settings.theme = theme;
    open_chrome();
    recv(state());
    recv({{"t", "downloads"},
          {"items", {{{"id", 1}, {"name", "report-2026.zip"}, {"path", "/d/report-2026.zip"}, {"state", "progress"},
                      {"url", "http://127.0.0.1:8941/file"}, {"started", 3}},
                     {{"id", 2}, {"name", "b.pdf"}, {"path", "/d/b.pdf"}, {"state", "done"},
                      {"url", "https://files.test/b"}, {"started", 2}},
                     {{"id", 3}, {"name", "c.iso"}, {"path", "/d/c.iso"}, {"state", "failed"},
                      {"url", "https://files.test/c"}, {"started", 1}}}}});
    js("__p.click('#open-downloads')");
    EXPECT_EQ(js(kRowGeometry), json::parse(R"([["progress", true, true, true, 4, 10, true],
                                                ["done", true, true, true, 0, 0, true],
                                                ["failed", true, true, true, 0, 0, true]])"));
    EXPECT_EQ(js("__p.texts('#drawer-body .rtitle')"), json({"report-2026.zip", "b.pdf", "c.iso"}));
    // The state shows in the icon's colour: the live colour when done, the danger colour when failed.
    EXPECT_EQ(js("[...document.querySelectorAll('#drawer-body .ricon')].map((n) => getComputedStyle(n).color)"),
              js("['--muted', '--live', '--danger'].map((v) => { const n = document.createElement('i');"
                 " n.style.color = 'var(' + v + ')'; document.body.appendChild(n);"
                 " const c = getComputedStyle(n).color; n.remove(); return c; })"));
  }
}

json certificate(int names) {
  json sans = json::array();
  for (int i = 0; i < names; ++i) sans.push_back("n" + std::to_string(i) + ".site.test");
  return {{"t", "siteInfo"}, {"url", "https://site.test/"}, {"host", "site.test"}, {"valid", true},
          {"problem", nullptr}, {"subject", "site.test"}, {"subjectOrg", "Site Org"},
          {"issuer", "Test CA R1"}, {"issuerOrg", "Test CA"}, {"sans", sans},
          {"notBefore", 1700000000}, {"notAfter", 1731536000},
          {"fingerprint", "AB:CD"}, {"protocol", "TLS 1.3"}, {"cipher", "TLS13_AES_128_GCM_SHA256"}, {"chain", 2}};
}

TEST_F(PanelsPage, SiteInformationFactsNamesAndStaleAnswers) {
  open_chrome();
  recv(state("https://site.test/"));
  js("__p.click('#omni-badge')");
  EXPECT_EQ(sent("siteInfo"), std::vector<json>({{{"t", "siteInfo"}, {"url", "https://site.test/"}}}));
  EXPECT_EQ(js("__p.texts('.certificate .fact')"), json({"Reading certificate…"}));
  // An answer for another address is dropped.
  json other = certificate(1);
  // Just the address changes and the host stays site.test, so dropping this answer shows that the
  // page matches on the address.
  other["url"] = "https://other.test/";
  recv(other);
  EXPECT_EQ(js("__p.texts('.certificate .fact')"), json({"Reading certificate…"}));

  recv(certificate(9));
  EXPECT_EQ(js("__p.texts('.site-status .site-heading')"), json({"Connection is secure"}));
  EXPECT_EQ(js("__p.texts('.certificate .fact-label')"),
            json({"Issued to", "Issued by", "Valid", "Covered names", "SHA-256 fingerprint", "Connection"}));
  // The values stand in the order of the labels above: index 2 is the validity and index 3 the
  // covered names.
  const json values = js("__p.texts('.certificate .fact-value')");
  EXPECT_EQ(values[0], "site.test");
  EXPECT_EQ(values[1], "Test CA");
  // Six names are written out and the rest counted: 9 - 6 gives "+3".
  EXPECT_EQ(values[3], "n0.site.test, n1.site.test, n2.site.test, n3.site.test, n4.site.test, n5.site.test +3");
  EXPECT_EQ(values[5], "TLS 1.3 · TLS13_AES_128_GCM_SHA256");
  // The two facts are laid out in opposite ways: "Issued to" has the name on top and the
  // organisation below, "Issued by" the organisation on top and the name below.
  EXPECT_EQ(js("__p.texts('.certificate .fact-below')"), json({"Site Org", "Test CA R1"}));
  // The expected text is formatted in the page so that both sides use the same time zone. The
  // seconds of the message become milliseconds here, 1700000000 turning into 1700000000000.
  EXPECT_EQ(values[2], js("'From ' + new Intl.DateTimeFormat('en', {day: 'numeric', month: 'long', year: "
                          "'numeric'}).format(new Date(1700000000000)) + ' to ' + new Intl.DateTimeFormat('en', "
                          "{day: 'numeric', month: 'long', year: 'numeric'}).format(new Date(1731536000000))"));
}

TEST_F(PanelsPage, SiteInformationInvalidErrorHostileAndPlainHttp) {
  open_chrome();
  // The second argument makes the tab private, which adds the "Private tab" heading after the one
  // on the certificate.
  recv(state("https://site.test/", true));
  js("__p.click('#omni-badge')");
  // No covered names: the fact is left out instead of being shown empty, while the problem adds a
  // fact at the front.
  json bad = certificate(0);
  bad["valid"] = false;
  bad["problem"] = "<b>expired</b>";
  bad["subject"] = "<img src=x onerror=\"window.__owned=1\">";
  recv(bad);
  EXPECT_EQ(js("__p.texts('.site-status .site-heading')"), json({"Certificate not valid", "Private tab"}));
  EXPECT_EQ(js("__p.texts('.certificate .fact-label')"),
            json({"Problem", "Issued to", "Issued by", "Valid", "SHA-256 fingerprint", "Connection"}))
      << "no names: no names fact";
  EXPECT_EQ(js("__p.texts('.certificate .fact-value').slice(0, 2)"),
            json({"<b>expired</b>", "<img src=x onerror=\"window.__owned=1\">"}));
  EXPECT_EQ(js("__p.count('.certificate img, .certificate b')"), 0);

  recv({{"t", "siteInfo"}, {"url", "https://site.test/"}, {"host", "site.test"}, {"error", "no address"}});
  // textContent joins the heading and the code element with nothing between them, hence
  // "failedno".
  EXPECT_EQ(js("__p.texts('.certificate .fact')"), json({"Certificate check failedno address"}));
  EXPECT_EQ(js("__p.node('.certificate code').textContent"), "no address");

  // A plain http page: the insecure block, no certificate, nothing asked.
  js("__p.click('#omni-badge')");
  recv(state("http://site.test/"));
  // Drops what came before, so the final check speaks for the opening on the http page alone.
  settle();
  js("__p.click('#omni-badge')");
  EXPECT_EQ(js("__p.texts('.site-status .site-heading')"), json({"Connection is not secure"}));
  EXPECT_EQ(js("__p.count('.certificate')"), 0);
  EXPECT_TRUE(sent("siteInfo").empty());
}

// Regression: the site panel headed "Connection is secure" whenever the probe itself failed (a
// time-out, garbage after the server's hello), and the badge showed the lock and "secure" on the
// engine's error page of a refused certificate. The secure block needs a certificate the check
// passed on a page the engine accepted; no verdict is drawn while the probe runs.
TEST_F(PanelsPage, SiteInformationIsSecureOnlyForAPassedCheckOnAnAcceptedPage) {
  open_chrome();
  json refused = state("https://site.test/");
  refused["tabs"][0]["secure"] = false;
  recv(refused);
  EXPECT_EQ(js("__p.node('#omni-badge').title"), "Connection is not secure");
  EXPECT_EQ(js("__p.node('#omni-badge').classList.contains('secure')"), false);
  js("__p.click('#omni-badge')");
  EXPECT_EQ(js("__p.count('.site-status')"), 0) << "no verdict before the answer";
  json valid = certificate(1);
  recv(valid);
  EXPECT_EQ(js("__p.texts('.site-status .site-heading')"), json({"Certificate not valid"}))
      << "the engine refused the page";

  recv(state("https://site.test/"));
  EXPECT_EQ(js("__p.node('#omni-badge').title"), "Connection is secure");
  struct Case {
    const char* why;
    json answer;
    const char* heading;
  };
  const Case cases[] = {
      {"the probe timed out", {{"t", "siteInfo"}, {"url", "https://site.test/"}, {"host", "site.test"},
                               {"error", "timed out"}}, "Certificate not valid"},
      {"no verdict in the answer", {{"t", "siteInfo"}, {"url", "https://site.test/"}, {"host", "site.test"}},
       "Certificate not valid"},
      {"a passed check", valid, "Connection is secure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    recv(c.answer);
    EXPECT_EQ(js("__p.texts('.site-status .site-heading')"), json({c.heading}));
    EXPECT_EQ(js("__p.count('.site-status.secure')"), std::string(c.heading) == "Connection is secure" ? 1 : 0);
  }
}

json extensions_state();

// Regression: in Arabic the organisation "Hostile <b>Org<" read ">Hostile <b>Org" (its last
// character taken by the interface's direction); every outside text reads in its own direction
// and its line keeps to the interface's side.
TEST_F(PanelsPage, OutsideTextsReadInTheirOwnDirection) {
  for (const char* lang : {"en", "ar"}) {
    SCOPED_TRACE(lang);
    restart();
    app_.settings.ui_lang = lang;
    open_chrome();
    ASSERT_EQ(js(kTextRunProbe), true);
    const std::string side = std::string(lang) == "ar" ? "right" : "left";
    recv(state("https://site.test/"));
    js("__p.click('#omni-badge')");
    json info = certificate(1);
    info["subject"] = "site.test";
    info["subjectOrg"] = "Hostile <b>Org<";
    info["issuerOrg"] = "هيئة الشهادات (CA)";
    recv(info);
    // [reads left to right, keeps to the side] of the organisation below "Issued to", then of the issuer.
    const char* kFacts = "['Hostile <b>Org<', 'هيئة الشهادات (CA)'].map((t) => __textRun([...document"
                         ".querySelectorAll('.certificate .fact-below, .certificate .fact-value')]"
                         ".find((n) => n.textContent === t)).slice(1))";
    EXPECT_EQ(js(kFacts), json::parse(R"([[true, ")" + side + R"("], [false, ")" + side + R"("]])"));
    EXPECT_EQ(js("__p.node('.certificate .fact-below').textContent"), "Hostile <b>Org<");

    // An extension's name and summary, in the panel and its title.
    json exts = extensions_state();
    exts["catalog"][0]["name"] = "Popup <Ext>";
    exts["catalog"][0]["summary"] = {{"en", "Does things (fast)."}, {"ar", "تفعل أشياء (بسرعة)."}};
    recv(exts);
    js("__p.click('#open-extensions')");
    EXPECT_EQ(js("(() => { const row = [...document.querySelectorAll('.ext-row')].find((r) =>"
                 " r.textContent.includes('Popup <Ext>')); return [__textRun(row.querySelector('.ext-name')).slice(1),"
                 " __textRun(row.querySelector('.ext-summary'))[1]]; })()"),
              json::parse(R"([[true, ")" + side + R"("], )" + (side == "right" ? "false" : "true") + "]"));
  }
}

// Four extensions for four kinds of row: no-popup is installed but not in the catalog, with-popup
// is in both with different names and versions, listed is in the catalog only, and busy-one is
// being installed. Empty lists and objects are written as json::array() and json::object(),
// because bare empty braces would give null.
json extensions_state() {
  return {{"t", "extensions"}, {"supported", true}, {"status", "ready"}, {"busy", {"busy-one"}}, {"open", nullptr},
          {"catalog", {{{"slug", "with-popup"}, {"name", "Popup <b>Ext</b>"}, {"summary", {{"en", "Does things"}}},
                        {"homepage", ""}, {"license", "MIT"}, {"version", "1.2"}, {"size", 1},
                        {"icon", "https://evil.test/icon.png"}},
                       {{"slug", "listed"}, {"name", "Listed"}, {"summary", json::object()}, {"homepage", ""},
                        {"license", "GPL"}, {"version", "3"}, {"size", 1}, {"icon", nullptr}},
                       {{"slug", "busy-one"}, {"name", "Busy"}, {"summary", json::object()}, {"homepage", ""},
                        {"license", ""}, {"version", "1"}, {"size", 1}, {"icon", nullptr}}}},
          {"installed", {{{"slug", "no-popup"}, {"name", "No popup"}, {"version", "0.9"}, {"ready", true},
                          {"openable", false}, {"staged", true}},
                         {{"slug", "with-popup"}, {"name", "Popup"}, {"version", "1.1"}, {"ready", true},
                          {"openable", true}, {"staged", false}}}}};
}

TEST_F(PanelsPage, ExtensionRowsActionsAndPanelSwitching) {
  open_chrome();
  recv(state());
  recv(extensions_state());
  EXPECT_EQ(js("__p.node('#open-extensions').hidden"), false);
  js("__p.click('#open-extensions')");
  EXPECT_TRUE(sent("extCatalog").empty()) << "a ready catalog is not asked again";
  EXPECT_EQ(js("__p.texts('.ext-name')"), json({"No popup", "Popup <b>Ext</b>", "Listed", "Busy"}));
  EXPECT_EQ(js("__p.texts('.ext-meta')"), json({"v0.9", "v1.1 · MIT", "v3 · GPL", "v1"}));
  EXPECT_EQ(js("__p.count('.ext-row img')"), 0) << "an icon given as an address is not used";
  EXPECT_EQ(js("__p.texts('.ext-note')"), json({"Update ready, applied on next restart"}));
  EXPECT_EQ(js("[...document.querySelectorAll('.ext-row')].map((r) => [...r.querySelectorAll('[data-row-cmd]')]"
               ".map((b) => b.dataset.rowCmd).join(',') || r.querySelector('.ext-working').textContent)"),
            json({"extRemove", "extOpen,extRemove", "extInstall", "Installing…"}));

  js("__p.click('.ext-row:nth-of-type(4) [data-row-cmd=extInstall]')");
  EXPECT_EQ(sent("extInstall"), std::vector<json>({{{"slug", "listed"}, {"t", "extInstall"}}}));
  js("__p.click('.ext-row [data-row-cmd=extRemove]'), __p.reply(false)");
  EXPECT_TRUE(sent("extRemove").empty());
  EXPECT_EQ(js("__p.dialogs[0][1]"), "Remove No popup? Its data in the browser will be deleted.");
  js("__p.click('.ext-row [data-row-cmd=extRemove]'), __p.reply(true)");
  EXPECT_EQ(sent("extRemove").size(), 1u);

  // Opening an extension's page, then the history: "extClose" goes before "history".
  js("__p.click('[data-row-cmd=extOpen]')");
  const std::vector<json> opened = settle();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back()["t"], "extOpen");
  EXPECT_EQ(opened.back()["slug"], "with-popup");
  EXPECT_EQ(js("__p.node('#drawer-title').textContent"), "Popup");
  js("__p.click('#open-history')");
  std::vector<std::string> order;
  for (const json& m : settle()) order.push_back(m.value("t", ""));
  EXPECT_EQ(order, std::vector<std::string>({"extClose", "history"}));
}

TEST_F(PanelsPage, ExtensionStoreStatesAndRetry) {
  open_chrome();
  recv(state());
  recv({{"t", "extensions"}, {"supported", true}, {"status", "error"}, {"busy", json::array()},
        {"catalog", json::array()}, {"installed", json::array()}, {"open", nullptr}});
  js("__p.click('#open-extensions')");
  EXPECT_EQ(sent("extCatalog").size(), 1u) << "an error status asks again on opening";
  EXPECT_EQ(js("__p.texts('#drawer-body .empty > div')"), json({"The extension store is unavailable right now."}));
  js("__p.click('#drawer-body .empty button')");
  // The request made on opening was already taken by the earlier sent(), so this one comes from
  // the retry button.
  EXPECT_EQ(sent("extCatalog").size(), 1u);
  recv({{"t", "extensions"}, {"supported", true}, {"status", "ready"}, {"busy", json::array()},
        {"catalog", json::array()}, {"installed", json::array()}, {"open", nullptr}});
  // The panel stays open and redraws on the new state; a ready but empty catalog has its own text,
  // different from the error.
  EXPECT_EQ(js("__p.texts('#drawer-body .empty')"), json({"No extensions available yet."}));
}

// An engine that cannot run extensions: the toolbar keeps the store's button only while extensions
// are installed, and the panel says why and offers neither an install nor an open; installed ones
// can still be removed.
TEST_F(PanelsPage, ExtensionPanelOfAnEngineWithoutExtensions) {
  open_chrome();
  recv(state());
  json unsupported = extensions_state();
  unsupported["supported"] = false;
  unsupported["busy"] = json::array();
  recv(extensions_state());
  js("__p.click('#open-extensions')");
  recv(unsupported);
  // While extensions are installed the button stays: it is the only way to remove them.
  EXPECT_EQ(js("__p.node('#open-extensions').hidden"), false);
  EXPECT_EQ(js("__p.texts('#drawer-body .empty')"), json({"Extensions cannot run in this browser engine."}));
  EXPECT_EQ(js("__p.count('.ext-intro')"), 0);
  EXPECT_EQ(js("__p.texts('.ext-name')"), json({"No popup", "Popup"}));
  EXPECT_EQ(js("[...document.querySelectorAll('#drawer-body [data-row-cmd]')].map((b) => b.dataset.rowCmd)"),
            json({"extRemove", "extRemove"}));
  js("__p.click('.ext-row [data-row-cmd=extRemove]'), __p.reply(true)");
  EXPECT_EQ(sent("extRemove"), std::vector<json>({{{"slug", "no-popup"}, {"t", "extRemove"}}}));

  unsupported["installed"] = json::array();
  recv(unsupported);
  EXPECT_EQ(js("__p.texts('#drawer-body .empty')"), json({"Extensions cannot run in this browser engine."}));
  EXPECT_EQ(js("__p.count('#drawer-body button')"), 0);
  EXPECT_EQ(js("__p.node('#open-extensions').hidden"), true) << "nothing installed: no button";
}

TEST_F(PanelsPage, MenuFollowsTheStateAndClosesForItsActions) {
  open_chrome();
  // Reopening a tab depends on this list, so it has to be empty for the first check.
  app_.closed_tabs.clear();
  recv(state("https://site.test/"));
  js("__p.click('#open-menu')");
  EXPECT_EQ(js("__p.node('[data-action=reopen]').disabled"), true);
  EXPECT_EQ(js("__p.node('.zoom-value').textContent"), "100%");
  app_.closed_tabs.push_back("https://gone.test/");
  app_.settings.bookmarks_bar = true;
  // The menu is still open, so this state must update it in place. The label names what a click
  // would do: with the bar shown it reads "Hide".
  recv(state("https://site.test/"));
  EXPECT_EQ(js("__p.node('[data-action=reopen]').disabled"), false);
  EXPECT_EQ(js("__p.node('[data-action=bookmarksBar] .mi-text').textContent"), "Hide bookmarks bar");
  // Drops the messages from opening the menu, so that the overlay read below belongs to the change
  // to the settings page.
  settle();
  js("__p.click('[data-action=settings]')");
  EXPECT_EQ(js("__p.node('#drawer').hidden"), true) << "opening the settings closes the panel";
  EXPECT_EQ(js("__p.node('#settings').hidden"), false);
  const std::vector<json> overlays = sent("overlay");
  ASSERT_FALSE(overlays.empty());
  // The page may send more than one overlay message while it switches, so the last one, the state
  // it ends in, is what counts.
  EXPECT_EQ(overlays.back()["mode"], "full");
}

}  // namespace
}  // namespace kv::pages_test
