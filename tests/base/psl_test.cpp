// Public suffix lookups over the system's list, ICANN and private sections alike.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/psl/psl.h"

namespace {

struct Case {
  const char* host;
  const char* registrable;  // nullptr: none
  bool is_suffix;
  const char* suffix;
};

// Entries present in every revision of the list for years; none depends on a recent addition.
const Case kCases[] = {
    {"example.com", "example.com", false, "com"},
    {"www.example.com", "example.com", false, "com"},
    {"WWW.Example.COM", "example.com", false, "com"},  // letter case does not matter
    {"a.b.example.co.uk", "example.co.uk", false, "co.uk"},
    {"com", nullptr, true, "com"},
    {"co.uk", nullptr, true, "co.uk"},
    {"github.io", nullptr, true, "github.io"},  // private section
    {"user.github.io", "user.github.io", false, "github.io"},
    {"a.b.user.github.io", "user.github.io", false, "github.io"},
    {"zz", nullptr, true, "zz"},  // an unlisted last label is a suffix by the default rule
    {"a.b.zz", "b.zz", false, "zz"},
    {"localhost", nullptr, true, "localhost"},
    {"app.localhost", "app.localhost", false, "localhost"},
    {"xn--p1ai", nullptr, true, "xn--p1ai"},  // ASCII form of an internationalised suffix
    {"shop.xn--p1ai", "shop.xn--p1ai", false, "xn--p1ai"},
    {"shop.\xd1\x80\xd1\x84", "shop.\xd1\x80\xd1\x84", false, "\xd1\x80\xd1\x84"},  // the same in UTF-8
    {"kawasaki.jp", nullptr, true, "kawasaki.jp"},        // wildcard rule *.kawasaki.jp ...
    {"x.kawasaki.jp", nullptr, true, "x.kawasaki.jp"},
    {"city.kawasaki.jp", "city.kawasaki.jp", false, "kawasaki.jp"},  // ... with its exception
    {"www.example.com.", "example.com.", false, "com."},  // the root dot is kept
    {"192.168.0.1", nullptr, false, ""},  // IP addresses have no suffix
    {"[::1]", nullptr, false, ""},
    {"", nullptr, false, ""},
    {"a..com", nullptr, false, ""},  // empty labels are no domain
    {".com", nullptr, false, ""},
};

TEST(Psl, LookupsOverTheList) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.host);
    auto registrable = kv::psl::registrable_domain(c.host);
    if (c.registrable == nullptr) {
      EXPECT_FALSE(registrable) << *registrable;
    } else {
      EXPECT_EQ(registrable, c.registrable);
    }
    EXPECT_EQ(kv::psl::is_public_suffix(c.host), c.is_suffix);
    EXPECT_EQ(kv::psl::public_suffix(c.host), c.suffix);
  }
}

// The list is loaded once on first use; concurrent first uses must all see it.
TEST(Psl, ConcurrentLookupsAgree) {
  std::vector<std::thread> threads;
  std::vector<int> right(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&right, t] {
      for (int i = 0; i < 200; ++i) {
        right[t] += kv::psl::registrable_domain("a.b.user.github.io") == "user.github.io" &&
                    kv::psl::is_public_suffix("co.uk");
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(right[t], 200) << "thread " << t;
}

}  // namespace
