// A content tab's callbacks: what each posts, which navigations a tab may make, and where a
// download is saved.
#include "main/tabs/tab_callbacks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../fake_browser.h"

namespace kv::testing {
namespace {

// Builds a tab's handlers on a real event queue, with no browser around them. A test calls a
// handler directly, then reads through take() what it posted. The reservations are shared with the
// context, so a test can also see which download names are held.
struct Posted {
  platform::fake::FakePlatform platform;
  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>(nullptr);
  TempFolder downloads;
  TabCallbackContext context;
  platform::WebViewHandlers handlers;

  // The context has to be complete before make_tab_handlers() receives it. The download folder is
  // a "sub" folder that does not exist yet, which lets the download test see it being created.
  explicit Posted(bool passkeys = false) {
    context.proxy = EventProxy(queue);
    context.tab_id = 5;
    context.downloads_dir = downloads.path() + "/sub";
    context.reservations = std::make_shared<DownloadReservations>();
    context.passkeys = passkeys;
    handlers = make_tab_handlers(context);
  }
  // Empties the queue in posting order. The events move to the caller, and whatever they own, such
  // as a passkey receipt, lives until the returned vector is destroyed.
  std::vector<UserEvent> take() {
    std::vector<UserEvent> out;
    while (auto e = queue->pop()) out.push_back(std::move(*e));
    return out;
  }
};

TEST(TabCallbacks, PageMessageSizeLimits) {
  const std::string prefix = "{\"k\":\"webauthn\"";
  struct Case {
    const char* why;
    bool passkeys;
    std::string body;
    int expected_index;  // variant index posted, or -1 for nothing
  };
  // An ordinary message may have at most 199 bytes, a passkey message at most 262143. The prefix
  // is subtracted from the padding so that the whole body has the stated size. Without the bridge
  // the prefix earns no larger limit, so that 515-byte body is dropped. The bodies are not
  // complete JSON, so recognising a passkey message cannot depend on parsing it.
  const Case cases[] = {
      {"199 bytes forwarded", false, std::string(199, 'x'), 1},
      {"200 bytes dropped", false, std::string(200, 'x'), -1},
      {"passkey message of the largest size", true, prefix + std::string(262143 - prefix.size(), 'x'), 2},
      {"passkey message one byte too long", true, prefix + std::string(262144 - prefix.size(), 'x'), -1},
      {"no passkey bridge: a long passkey message is dropped", false, prefix + std::string(500, 'x'), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Posted posted(c.passkeys);
    auto receipt = std::make_shared<int>(0);
    // The receipt is moved into the handler, so this weak pointer expires unless the posted event
    // holds on to it. It is checked while events is still in scope; afterwards it would be expired
    // in each case.
    const std::weak_ptr<int> held = receipt;
    posted.handlers.on_receipted_message("https://page/", c.body, std::move(receipt));
    const auto events = posted.take();
    // Only a passkey request keeps its receipt, for as long as its event lives.
    EXPECT_EQ(!held.expired(), c.expected_index == 2);
    if (c.expected_index < 0) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      // The numbers are positions in the UserEvent variant, so reordering its alternatives changes
      // what this table has to say.
      EXPECT_EQ(static_cast<int>(events[0].index()), c.expected_index);
    }
  }
}

TEST(TabCallbacks, NavigationRules) {
  struct Case {
    std::string url;
    bool allowed;
    std::optional<std::string> search;
  };
  // In the first row "%2B" decodes to a plus sign while a bare "+" becomes a space, giving "a+b
  // c". Broken escapes stay as written, and bytes that are not UTF-8 give an empty query. An empty
  // text still means that a search was posted; nullopt means no event at all, as for the refused
  // chrome.html.
  const Case cases[] = {
      {"https://korvel.localhost/search?q=a%2Bb+c&x=1", false, "a+b c"},
      {"https://korvel.localhost/search?q=%zz%4", false, "%zz%4"},
      {"https://korvel.localhost/search?q=%FF", false, ""},
      {"https://korvel.localhost/search?q=", false, ""},
      {"https://korvel.localhost/chrome.html", false, std::nullopt},
      {"https://korvel.localhost/newtab.html", true, std::nullopt},
      {"https://example.com/", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Posted posted;
    EXPECT_EQ(posted.handlers.on_navigation_starting(c.url), c.allowed);
    const auto events = posted.take();
    if (c.search) {
      ASSERT_EQ(events.size(), 1u);
      const auto& search = std::get<SearchRequested>(events[0]);
      EXPECT_EQ(search.query, *c.search);
      EXPECT_EQ(search.tab_id, 5u);
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
}

// Regression: a load reported without an address took the last navigation's, so a refused
// internal page or a download became the tab's address, title, history and session.
TEST(TabCallbacks, LoadWithoutAddressKeepsTheTabsAddress) {
  Posted posted;
  EXPECT_FALSE(posted.handlers.on_navigation_starting("https://korvel.localhost/chrome.html"));
  posted.handlers.on_navigation_completed("", false);
  EXPECT_TRUE(posted.handlers.on_navigation_starting("https://host.example/file.zip"));
  posted.handlers.on_content_loading("");
  posted.handlers.on_navigation_completed("https://done/", true);
  // Five callbacks leave three events, since neither the refused nor the allowed navigation start
  // posts one. The empty address is passed on as it is, and loading ends on completion whether or
  // not the load succeeded.
  const auto events = posted.take();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<UrlChanged>(events[0]).url, "");
  EXPECT_FALSE(std::get<UrlChanged>(events[0]).loading);
  EXPECT_EQ(std::get<UrlChanged>(events[1]).url, "");
  EXPECT_TRUE(std::get<UrlChanged>(events[1]).loading);
  EXPECT_EQ(std::get<UrlChanged>(events[2]).url, "https://done/");
  EXPECT_FALSE(std::get<UrlChanged>(events[2]).loading);
}

TEST(TabCallbacks, DownloadsGetReservedNamesUntilTheyEnd) {
  Posted posted;
  // With no suggested name the file name comes from the address: "a%3F.txt" decodes to "a?.txt",
  // and the question mark is removed. The second download arrives at the same "a.txt" from its
  // suggested name. The test writes no file itself, so it is the first one's reservation that
  // leads to "a (1).txt".
  const std::string first = posted.handlers.on_download_starting({1, "https://h/a%3F.txt", ""});
  const std::string second = posted.handlers.on_download_starting({2, "https://h/a%3F.txt", "a?.txt"});
  EXPECT_EQ(first, posted.context.downloads_dir + "/a.txt");
  EXPECT_EQ(second, posted.context.downloads_dir + "/a (1).txt") << "a running download keeps its name";
  EXPECT_TRUE(std::filesystem::is_directory(posted.context.downloads_dir));
  // Finishing releases only the name of that download; the second is still running and must keep
  // its own.
  posted.handlers.on_download_finished({1, "https://h/a%3F.txt", first, true});
  const auto events = posted.take();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<DownloadStarted>(events[0]).key, 1u);
  EXPECT_EQ(std::get<DownloadStarted>(events[1]).path, second);
  EXPECT_EQ(std::get<DownloadFinished>(events[2]).key, 1u);
  EXPECT_FALSE(posted.context.reservations->is_reserved(first));
  EXPECT_TRUE(posted.context.reservations->is_reserved(second));
}

}  // namespace
}  // namespace kv::testing
