// Which URL hosts become a TLS server name, and of which kind.
#include <gtest/gtest.h>

#include <string>

#include "siteinfo/server_name.h"

namespace kv::testing {
namespace {

using siteinfo::make_server_name;
using siteinfo::ServerNameKind;

TEST(ServerName, FromUrlHosts) {
  struct Case {
    std::string host;
    bool ok;
    ServerNameKind kind;
  };
  const Case cases[] = {
      {"example.test", true, ServerNameKind::kDns},
      {"localhost", true, ServerNameKind::kDns},
      {"xn--bcher-kva.example", true, ServerNameKind::kDns},
      {"under_score.test", true, ServerNameKind::kDns},
      {"trailing.dot.", true, ServerNameKind::kDns},
      {std::string(63, 'a') + ".test", true, ServerNameKind::kDns},
      {"127.0.0.1", true, ServerNameKind::kIp},
      {"::1", true, ServerNameKind::kIp},
      {"[::1]", false, {}},  // the URL form of an IPv6 host
      {"", false, {}},
      {std::string(64, 'a') + ".test", false, {}},
      {std::string(250, 'a').insert(60, ".").insert(120, ".").insert(180, "."), false, {}},  // over 253
      {"-a.test", false, {}},
      {"a-.test", false, {}},
      {"a..test", false, {}},
      {"a*b.test", false, {}},
      {"a.123", false, {}},  // an all-digit last label reads as an address
      // An address with a NUL and more after it was taken as an IP name, NUL and all.
      {std::string("::\0\x04", 4), false, {}},
      {std::string("127.0.0.1\0.evil", 15), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const auto name = make_server_name(c.host);
    ASSERT_EQ(name.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(name.error(), "invalid dns name");
      continue;
    }
    EXPECT_EQ(name->kind, c.kind);
    EXPECT_EQ(name->text, c.host);
  }
}

}  // namespace
}  // namespace kv::testing
