/*
 * Checks how text typed in the address bar becomes nothing, a search or an address, and which
 * hosts count as local. A table drives the first part: each case names its input, the https
 * upgrade setting and the kind of result, and the loop resolves it with fresh settings. Searches
 * are compared with what search_url_for_query gives, so a separate test spells out one search
 * address in full. The last table tests is_local_host directly, whose answer separates the hosts
 * that stay on http from those that are upgraded.
 */
#include "omnibox/omnibox_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "omnibox/search_address.h"

namespace kv {
namespace {

constexpr std::string_view kOrigin = "https://search.test";
constexpr std::string_view kNewTab = "https://korvel.localhost/newtab.html";

enum class Upgrade { kOn, kOff };

// What a case expects: no address, a search for the (trimmed) input, or an exact address.
struct Expect {
  // `address` is read only for kAddress; the helpers below leave it empty for the other two.
  enum { kNone, kSearch, kAddress } what;
  std::string address;
};
Expect none() { return {Expect::kNone, ""}; }
Expect search() { return {Expect::kSearch, ""}; }
Expect address(std::string text) { return {Expect::kAddress, std::move(text)}; }

struct Case {
  const char* why;
  std::string input;
  Upgrade upgrade;
  Expect expect;
};

// The order of the rules is part of what is tested, since many inputs fit more than one.
// "about:newtab" is an alias, for example, while "about:newtab/" misses the alias and falls
// through to the pass-through schemes.
TEST(ResolveOmniboxInput, FollowsTheRulesInOrder) {
  const Case cases[] = {
      // Blank input, with Unicode white space too.
      {"spaces only", "   ", Upgrade::kOn, none()},
      {"ideographic space and tab", "\u3000\t\u00A0", Upgrade::kOn, none()},
      // New-tab aliases, any case, after trimming.
      {"about:home upper", "ABOUT:HOME", Upgrade::kOn, address(std::string(kNewTab))},
      {"about:newtab mixed", "About:NewTab", Upgrade::kOn, address(std::string(kNewTab))},
      {"own alias", "  korvel:newtab\n", Upgrade::kOff, address(std::string(kNewTab))},
      {"alias must be exact", "about:newtab/", Upgrade::kOn, address("about:newtab/")},
      // Pass-through schemes keep the typed text, case and inner spaces included.
      {"about:blank", "about:blank", Upgrade::kOn, address("about:blank")},
      {"About:Blank keeps case", "About:Blank", Upgrade::kOn, address("About:Blank")},
      {"view-source", "view-source:https://a.example", Upgrade::kOn, address("view-source:https://a.example")},
      {"file with spaces", "file:///C:/My Files/x.txt", Upgrade::kOn, address("file:///C:/My Files/x.txt")},
      {"FILE upper", "FILE:///etc/hosts", Upgrade::kOn, address("FILE:///etc/hosts")},
      {"data with spaces", "data:text/html,<b>hi there</b>", Upgrade::kOn,
       address("data:text/html,<b>hi there</b>")},
      // http upgrade: only the scheme changes, to lower case.
      {"upgrade keeps path case", "HTTP://Example.com/A", Upgrade::kOn, address("https://Example.com/A")},
      {"upgrade public IPv4", "http://203.0.113.7/", Upgrade::kOn, address("https://203.0.113.7/")},
      {"localhost with port stays", "http://localhost:8080/x", Upgrade::kOn, address("http://localhost:8080/x")},
      {"upper-case localhost stays", "http://LOCALHOST/", Upgrade::kOn, address("http://LOCALHOST/")},
      {".local stays", "http://printer.local/", Upgrade::kOn, address("http://printer.local/")},
      {"private IPv4 stays", "http://192.168.1.1/", Upgrade::kOn, address("http://192.168.1.1/")},
      {"upgrade off keeps http", "http://example.com/", Upgrade::kOff, address("http://example.com/")},
      {"https untouched", "HTTPS://Example.com", Upgrade::kOn, address("HTTPS://Example.com")},
      {"scheme rule precedes white-space rule", "http://a b.example", Upgrade::kOn, address("https://a b.example")},
      // White space inside makes a search.
      {"two words", "hello world", Upgrade::kOn, search()},
      {"no-break space inside", "exa\u00A0mple.com", Upgrade::kOn, search()},
      {"outer white space trimmed", "\u2003 example.com \u00A0", Upgrade::kOn, address("https://example.com")},
      // Bare hosts get a scheme; the typed text follows as typed.
      {"host with path, upgrade on", "example.com/Path?q=1", Upgrade::kOn, address("https://example.com/Path?q=1")},
      {"host with path, upgrade off", "example.com/Path?q=1", Upgrade::kOff, address("http://example.com/Path?q=1")},
      {"case kept", "WWW.Example.COM/X", Upgrade::kOn, address("https://WWW.Example.COM/X")},
      {"hyphen and digits", "xn--bcher-kva.example", Upgrade::kOn, address("https://xn--bcher-kva.example")},
      // Ports.
      {"host with port", "example.com:8080", Upgrade::kOn, address("https://example.com:8080")},
      {"trailing colon stays in host", "example.com:", Upgrade::kOn, search()},
      {"port with letters", "example.com:80a", Upgrade::kOn, search()},
      {"localhost colon alone", "localhost:", Upgrade::kOn, search()},
      // localhost and local names are http whatever the setting says.
      {"localhost", "localhost", Upgrade::kOn, address("http://localhost")},
      {"localhost upper", "LocalHost", Upgrade::kOn, address("http://LocalHost")},
      {"localhost port path", "localhost:3000/app", Upgrade::kOn, address("http://localhost:3000/app")},
      {"dev.test", "dev.test", Upgrade::kOn, address("http://dev.test")},
      {"printer.local", "printer.local", Upgrade::kOn, address("http://printer.local")},
      // IPv4 forms.
      {"private 10/8", "10.0.0.5", Upgrade::kOn, address("http://10.0.0.5")},
      {"private with port", "192.168.0.1:8080", Upgrade::kOn, address("http://192.168.0.1:8080")},
      {"172.16/12 inside", "172.31.0.1", Upgrade::kOn, address("http://172.31.0.1")},
      {"172.16/12 outside", "172.32.0.1", Upgrade::kOn, address("https://172.32.0.1")},
      {"public IPv4 upgraded", "203.0.113.7", Upgrade::kOn, address("https://203.0.113.7")},
      {"public IPv4 without upgrade", "203.0.113.7", Upgrade::kOff, address("http://203.0.113.7")},
      {"zero address", "0.0.0.0", Upgrade::kOn, address("https://0.0.0.0")},
      {"leading zero", "192.168.001.1", Upgrade::kOn, search()},
      {"part above 255", "256.1.1.1", Upgrade::kOn, search()},
      {"three parts", "1.2.3", Upgrade::kOn, search()},
      {"five parts", "1.2.3.4.5", Upgrade::kOn, search()},
      // Dotted names.
      {"one-letter last label", "example.c", Upgrade::kOn, search()},
      {"numeric last label", "example.123", Upgrade::kOn, search()},
      {"underscore", "my_site.com", Upgrade::kOn, search()},
      {"doubled dot", "a..com", Upgrade::kOn, search()},
      {"leading dot", ".com", Upgrade::kOn, search()},
      {"trailing dot", "example.com.", Upgrade::kOn, search()},
      {"no dot", "com", Upgrade::kOn, search()},
      {"user info is not a host", "user@example.com", Upgrade::kOn, search()},
      // Unicode hosts: letters of any script pass.
      {"umlaut", "bücher.example", Upgrade::kOn, address("https://bücher.example")},
      {"cyrillic", "пример.испытание", Upgrade::kOn, address("https://пример.испытание")},
      {"cyrillic capitals kept", "ПРИМЕР.РФ/Путь", Upgrade::kOn, address("https://ПРИМЕР.РФ/Путь")},
      {"digit from another script in last label", "example.١٢", Upgrade::kOn, search()},
      // Lower-casing that changes byte length: U+023A (2 bytes) lowers to U+2C65 (3 bytes), and
      // U+0130 (2 bytes) to "i" plus U+0307 (3 bytes). Offsets found in the lowered text must
      // never cut the typed one.
      {"longer lowered host", "ȺȺȺ.com/ȺB", Upgrade::kOn, address("https://ȺȺȺ.com/ȺB")},
      {"longer lowered local host in http address", "HTTP://İİ.test/x", Upgrade::kOn, address("HTTP://İİ.test/x")},
      {"longer lowered host upgraded", "http://ȺȺ.example/Ⱥ", Upgrade::kOn, address("https://ȺȺ.example/Ⱥ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // New for each case, so that no setting carries over from the one before.
    Settings settings;
    settings.https_upgrade = c.upgrade == Upgrade::kOn;
    const std::optional<std::string> result = resolve_omnibox_input(c.input, settings, kOrigin);
    switch (c.expect.what) {
      case Expect::kNone:
        EXPECT_EQ(result, std::nullopt);
        break;
      case Expect::kSearch:
        // Passes the input untrimmed, so this also needs search_url_for_query to treat outer white
        // space as the resolver does.
        EXPECT_EQ(result, search_url_for_query(c.input, settings, kOrigin));
        // Guards the dereference in the next line. A failure here leaves the whole test, so the
        // cases after it do not run.
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->starts_with(std::string(kOrigin) + "/?q=")) << *result;
        break;
      case Expect::kAddress:
        // Compares an optional with a string: an empty result is simply unequal, so no check for a
        // value is needed first.
        EXPECT_EQ(result, c.expect.address);
        break;
    }
  }
}

TEST(ResolveOmniboxInput, SearchesCarryTheTrimmedTypedText) {
  Settings settings;
  // Set here so that the expected address does not depend on the default theme.
  settings.theme = "system";
  // The outer spaces are dropped, the inner one becomes %20 and the capitals stay. The address is
  // written out in full because the table above takes its expected searches from the same code
  // that builds them.
  EXPECT_EQ(resolve_omnibox_input("  Hello World  ", settings, kOrigin),
            "https://search.test/?q=Hello%20World&kl=wt-wt&kp=-1&ia=web");
}

// The argument starts at the host, without a scheme, and may go on with a port, path, query or
// fragment. "localhost:8080/x?y#z" comes down to "localhost" and is local, while "localhost:abc"
// has no valid port to drop and is not.
TEST(IsLocalHost, FindsTheHostAndTestsIt) {
  struct LocalCase {
    const char* text;
    bool local;
  };
  const LocalCase cases[] = {
      {"localhost", true},
      {"localhost:", true},  // a bare ":" is dropped here, unlike in the address-bar rule
      {"localhost:8080/x?y#z", true},
      {"localhost:abc", false},
      {"localhost?q", true},
      {"a.localhost", true},
      {"printer.local", true},
      {".local", true},
      {".test", true},
      {"local", false},
      {"localhost.example", false},
      {"127.0.0.1", true},
      {"127.255.255.255:1/x", true},
      {"10.1.2.3#frag", true},
      {"172.16.0.0", true},
      {"172.15.255.255", false},
      {"172.31.255.255", true},
      {"192.168.0.1", true},
      {"192.169.0.1", false},
      {"8.8.8.8", false},
      {"127.000.0.1", false},  // leading zeros are not dotted-decimal
      {"127.0.0.1.", false},
      {"[::1]", false},
      {"", false},
  };
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_local_host(c.text), c.local);
  }
}

}  // namespace
}  // namespace kv
