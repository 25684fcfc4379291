// The connection of the committed document against the real engine: an https page whose
// certificate the engine refuses (self-signed, served by `openssl s_server` on 127.0.0.1) shows
// the engine's error page under its address, and that page is not a secure connection; neither
// is a plain http page or an internal one.
#include "../siteinfo/openssl_tool.h"
#include "../support/temp_folder.h"
#include "gtk_test_support.h"
#include "local_http_server.h"

namespace kv::platform::testing {
namespace {

class GtkTlsTest : public GtkEngineTest {};

// Regression: the error page of a refused certificate carried the secure sign, which was read
// from the address alone.
TEST_F(GtkTlsTest, ARefusedCertificateIsNoSecureConnection) {
  if (!kv::testing::openssl_tool_available()) GTEST_SKIP() << "the openssl tool is not installed";
  kv::testing::TempFolder folder;
  (void)kv::testing::openssl_output(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days",
       "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
       folder.file("key.pem"), "-out", folder.file("cert.pem")});
  ASSERT_TRUE(folder.exists("cert.pem"));
  kv::testing::TlsTestServer server(folder.file("cert.pem"), folder.file("key.pem"));
  ASSERT_NE(server.port(), 0) << "s_server did not start";
  LocalHttpServer plain([](const HttpRequest&) {
    return HttpReply{200, {{"Content-Type", "text/html"}}, "<title>plain</title>"};
  });

  std::vector<std::pair<std::string, bool>> completed;
  WebViewOptions options;
  options.initial_url = "https://korvel.localhost/internal.html";
  options.scheme_handler = [](const std::string&) { return html_page("<title>internal</title>"); };
  options.handlers.on_navigation_completed = [&](const std::string& url, bool ok) {
    completed.emplace_back(url, ok);
  };
  WebView& view = make_view(std::move(options));
  ASSERT_TRUE(pump_until([&] { return completed.size() == 1; }));
  EXPECT_FALSE(view.secure_connection()) << "an internal page";

  view.navigate(plain.url("/"));
  ASSERT_TRUE(pump_until([&] { return completed.size() == 2; }));
  EXPECT_EQ(completed.back(), std::make_pair(plain.url("/"), true));
  EXPECT_FALSE(view.secure_connection()) << "plain http";

  const std::string refused = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  view.navigate(refused);
  ASSERT_TRUE(pump_until([&] { return completed.size() == 3; }));
  EXPECT_EQ(completed.back(), std::make_pair(refused, false)) << "the error page stands for the address";
  EXPECT_FALSE(view.secure_connection());
  // Once the error page is shown, too.
  std::optional<Result<std::string>> shown;
  view.run_script_json("document.readyState", [&](Result<std::string> r) { shown = std::move(r); });
  ASSERT_TRUE(pump_until([&] { return shown.has_value(); }));
  EXPECT_EQ(view.current_url(), refused);
  EXPECT_FALSE(view.secure_connection());
}

}  // namespace
}  // namespace kv::platform::testing
