// The site panel's request on the host: "siteInfo" probes on a worker, and the answer reaches
// the page as one "siteInfo" message carrying the address it was asked for.
#include "main/siteinfo/site_info_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../siteinfo/served_certificate.h"
#include "../fake_browser.h"
#include "main/ui/ui_commands.h"

namespace kv::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class SiteInfoEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_.write_session({"https://a.test/"}, 0);
    state_ = &browser_.started();
    browser_.make_ui_ready();
  }

  // The "siteInfo" messages the page received.
  std::vector<json> site_info_messages() const {
    std::vector<json> messages;
    const std::string prefix = "window.kv&&kv.recv(";
    for (const std::string& script : browser_.ui_view().scripts()) {
      if (!script.starts_with(prefix)) continue;
      json message = json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1));
      if (message.value("t", "") == "siteInfo") messages.push_back(std::move(message));
    }
    return messages;
  }

  // Sends the command, then handles posted events until the answer arrived (the worker posts
  // it later) or 20 s have passed; the answers received.
  std::vector<json> ask(const json& message) {
    const std::size_t before = site_info_messages().size();
    handle_ui_message(*state_, message.dump());
    for (int i = 0; i < 2000 && site_info_messages().size() == before; ++i) {
      std::this_thread::sleep_for(10ms);
      browser_.platform.while_running = nullptr;
      browser_.loop->run(*state_);
    }
    std::vector<json> all = site_info_messages();
    return std::vector<json>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }

  FakeBrowser browser_;
  AppState* state_ = nullptr;
};

TEST_F(SiteInfoEvents, AnswersWithoutAConnection) {
  struct Case {
    const char* why;
    json message;
    json answer;
  };
  const Case cases[] = {
      {"not https: the host only", {{"t", "siteInfo"}, {"url", "http://a.example/"}},
       {{"host", "a.example"}, {"t", "siteInfo"}, {"url", "http://a.example/"}}},
      {"a url that is no text is the empty text", {{"t", "siteInfo"}, {"url", 5}},
       {{"error", "relative URL without a base"}, {"t", "siteInfo"}, {"url", ""}}},
      {"a host no server name can hold", {{"t", "siteInfo"}, {"url", "https://-a.example/"}},
       {{"error", "invalid dns name"}, {"host", "-a.example"}, {"t", "siteInfo"}, {"url", "https://-a.example/"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ask(c.message), std::vector<json>{c.answer});
  }
}

// The browser's own anchors: a certificate the test made is reported, not trusted.
TEST_F(SiteInfoEvents, ProbesALocalSite) {
  if (!openssl_tool_available()) GTEST_SKIP() << "the openssl tool is not installed";
  Key key = make_key();
  CertSpec spec;
  spec.subject = {{NID_commonName, "localhost"}};
  spec.dns_names = {"localhost"};
  Cert leaf = make_certificate(spec, key.get());
  ServedCertificate served(leaf.get(), key.get());
  ASSERT_NE(served.port(), 0);

  const std::string url = "https://localhost:" + std::to_string(served.port()) + "/";
  const std::vector<json> answers = ask({{"t", "siteInfo"}, {"url", url}});
  ASSERT_EQ(answers.size(), 1u);
  const json& answer = answers[0];
  EXPECT_EQ(answer["t"], "siteInfo");
  EXPECT_EQ(answer["url"], url);
  EXPECT_EQ(answer["host"], "localhost");
  EXPECT_EQ(answer["valid"], false);
  EXPECT_EQ(answer["problem"], "self-signed certificate");
  EXPECT_EQ(answer["subject"], "localhost");
  EXPECT_EQ(answer["issuer"], "localhost");
  EXPECT_EQ(answer["sans"], json::array({"localhost"}));
  EXPECT_EQ(answer["chain"], 1);
}

}  // namespace
}  // namespace kv::testing
