// The message port against the real engine: in the page world every frame posts and the
// sender is the committed document; in the isolated world only the start-up script can post,
// with its document's address, and nothing the page or its frames do reaches the handler.
#include "gtk_test_support.h"

namespace kv::platform::testing {
namespace {

using Message = std::pair<std::string, std::string>;

class GtkMessagesTest : public GtkEngineTest {};

TEST_F(GtkMessagesTest, PageWorldMessagesFromTheTopFrameAndItsFrames) {
  std::vector<Message> messages;
  WebViewOptions options;
  options.initial_url = "https://korvel.localhost/ui.html";
  options.message_world = MessageWorld::Page;
  options.scheme_handler = [](const std::string& url) {
    if (url == "https://korvel.localhost/frame.html") {
      return html_page("<script>window.ipc.postMessage('from frame')</script>");
    }
    return html_page(
        "<script>window.ipc.postMessage('from top')</script><iframe src='/frame.html'></iframe>");
  };
  options.handlers.on_message = [&](const std::string& url, const std::string& body) {
    messages.emplace_back(url, body);
  };
  make_view(std::move(options));
  ASSERT_TRUE(pump_until([&] { return messages.size() == 2; }));
  EXPECT_EQ(messages[0], Message("https://korvel.localhost/ui.html", "from top"));
  EXPECT_EQ(messages[1], Message("https://korvel.localhost/ui.html", "from frame"));
}

TEST_F(GtkMessagesTest, IsolatedWorldTakesOnlyTheStartupScriptsMessages) {
  std::vector<Message> messages;
  bool frame_ran = false;
  WebViewOptions options;
  options.initial_url = "https://korvel.localhost/content.html?tab=1";
  options.message_world = MessageWorld::Isolated;
  options.startup_script = R"JS(
    window.ipc.postMessage('startup ' + typeof window.ipc.postMessage);
    window.addEventListener('load', () => window.ipc.postMessage('loaded ' + document.title));
  )JS";
  // The page and its frame try every way in: its own window.ipc, the handler object by name
  // with a forged sender, and replacing the port.
  const std::string forgery = R"JS(<script>
    try { window.ipc.postMessage('page ipc'); } catch (e) {}
    try { window.webkit.messageHandlers.kvIpc.postMessage({href: 'https://evil/', body: 'forged'}); } catch (e) {}
    try { window.webkit.messageHandlers.kvIpc.postMessage('forged text'); } catch (e) {}
    try { window.ipc = { postMessage: () => {} }; } catch (e) {}
  </script>)JS";
  options.scheme_handler = [&](const std::string& url) {
    if (url == "https://korvel.localhost/frame.html") {
      frame_ran = true;
      return html_page(forgery);
    }
    return html_page("<title>T</title>" + forgery + "<iframe src='/frame.html'></iframe>");
  };
  options.handlers.on_message = [&](const std::string& url, const std::string& body) {
    messages.emplace_back(url, body);
  };
  WebView& view = make_view(std::move(options));
  // "loaded" comes after the page's and the frame's scripts have run.
  ASSERT_TRUE(pump_until([&] { return !messages.empty() && messages.back().second.rfind("loaded", 0) == 0; }));
  EXPECT_TRUE(frame_ran);
  const std::vector<Message> expected = {
      {"https://korvel.localhost/content.html?tab=1", "startup function"},
      {"https://korvel.localhost/content.html?tab=1", "loaded T"}};
  EXPECT_EQ(messages, expected);

  // The page's own world has no port at all.
  std::optional<Result<std::string>> type;
  view.run_script_json("typeof window.ipc + ' ' + typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kvIpc)",
                       [&](Result<std::string> r) { type = std::move(r); });
  ASSERT_TRUE(pump_until([&] { return type.has_value(); }));
  ASSERT_TRUE(type->ok()) << type->error();
  EXPECT_EQ(type->value(), "\"object undefined\"");
}

TEST_F(GtkMessagesTest, IsolatedSenderIsTheDocumentAtPostingTime) {
  // After a same-document navigation the start-up script reports the new address.
  std::vector<Message> messages;
  WebViewOptions options;
  options.initial_url = "https://korvel.localhost/one.html";
  options.message_world = MessageWorld::Isolated;
  options.startup_script = R"JS(
    window.addEventListener('hashchange', () => window.ipc.postMessage('hash'));
  )JS";
  options.scheme_handler = [](const std::string&) {
    return html_page("<script>window.addEventListener('load', () => { location.hash = 'two'; });</script>");
  };
  options.handlers.on_message = [&](const std::string& url, const std::string& body) {
    messages.emplace_back(url, body);
  };
  make_view(std::move(options));
  ASSERT_TRUE(pump_until([&] { return !messages.empty(); }));
  EXPECT_EQ(messages.front(), Message("https://korvel.localhost/one.html#two", "hash"));
}

}  // namespace
}  // namespace kv::platform::testing
