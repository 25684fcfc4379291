/*
 * Checks which stored bookmarks and history entries are suggested for a typed text, and the JSON
 * message that carries them to the page. The fixture fills a store in memory, and rows() reduces
 * each suggestion to its kind and address so that order and limits can be compared in one step.
 * Tests may change the store before they call rows(), since it is read on each call. The message
 * tests need no store and compare the exact text.
 */
#include "omnibox/local_suggestions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// A store whose bookmarks and history both match "wiki" more often than the limits allow.
class LocalSuggestionsTest : public ::testing::Test {
 protected:
  // For "wiki", four bookmarks match and three are kept, so "wiki three" is dropped. Five history
  // entries match, by address or title, and four are kept, so the one ending in /4 is dropped.
  // Adding a matching entry shifts these results.
  void SetUp() override {
    store_.bookmarks = {
        {"https://a.example/", "My Wiki", 1},
        {"https://b.example/", "Recipes", 2},
        {"https://WIKI.example/", "", 3},
        {"https://c.example/", "wiki two", 4},
        {"https://d.example/", "wiki three", 5},
    };
    store_.history = {
        {"https://news.example/", "News", 10, 1},
        {"https://en.wiki.example/1", "One", 9, 1},
        {"https://x.example/", "Wiki title", 8, 1},
        {"https://en.wiki.example/2", "", 7, 1},
        {"https://en.wiki.example/3", "Three", 6, 1},
        {"https://en.wiki.example/4", "Four", 5, 1},
    };
  }

  struct Row {
    SuggestionKind kind;
    std::string url;
    // Lets EXPECT_EQ compare whole vectors, order included.
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows(std::string_view query) const {
    std::vector<Row> out;
    for (const LocalSuggestion& s : local_suggestions(store_, query)) out.push_back({s.kind, s.url});
    return out;
  }

  Store store_;
};

constexpr SuggestionKind B = SuggestionKind::kBookmark;
constexpr SuggestionKind H = SuggestionKind::kHistory;

TEST_F(LocalSuggestionsTest, BookmarksFirstThenHistoryWithinTheLimits) {
  // Results follow the order of the store within each kind, and addresses keep their stored
  // capitals although matching ignores case.
  const std::vector<Row> expected = {
      {B, "https://a.example/"},  {B, "https://WIKI.example/"}, {B, "https://c.example/"},
      {H, "https://en.wiki.example/1"}, {H, "https://x.example/"}, {H, "https://en.wiki.example/2"},
      {H, "https://en.wiki.example/3"},
  };
  EXPECT_EQ(rows("WIKI"), expected);
}

TEST_F(LocalSuggestionsTest, QueryEdgeCases) {
  struct Case {
    const char* why;
    std::string query;
    std::vector<Row> expected;
  };
  const Case cases[] = {
      {"empty query matches nothing", "", {}},
      // A blank query lists no history; bookmarks are matched on the untrimmed lowered text.
      {"blank query: no history, bookmarks containing a space", " ",
       {{B, "https://a.example/"}, {B, "https://c.example/"}, {B, "https://d.example/"}}},
      {"untrimmed query keeps its spaces for matching", " recipes", {}},
      {"title or address, case-insensitive", "RECIPES", {{B, "https://b.example/"}}},
      {"history alone", "news", {{H, "https://news.example/"}}},
      {"no match", "zzz", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(rows(c.query), c.expected);
  }
}

TEST_F(LocalSuggestionsTest, UnicodeLowerCasingOfStoredTexts) {
  store_.bookmarks = {{"https://e.example/", "ΟΔΟΣ Straße", 1}, {"https://k.example/\u212A", "", 2}};
  // Leaves only bookmarks to match, so the expected rows depend on the two texts above.
  store_.history.clear();
  // The final capital sigma lowers to the final small sigma; the Kelvin sign lowers to "k".
  EXPECT_EQ(rows("οδος"), (std::vector<Row>{{B, "https://e.example/"}}));
  EXPECT_EQ(rows("ΟΔΟΣ"), (std::vector<Row>{{B, "https://e.example/"}}));
  EXPECT_EQ(rows("STRASSE"), std::vector<Row>{});  // lower-casing, not case folding
  EXPECT_EQ(rows("/k"), (std::vector<Row>{{B, "https://k.example/\u212A"}}));
}

TEST(LocalSuggestionsMessage, CarriesTitlesUnchangedAndKeysInByteOrder) {
  const std::vector<LocalSuggestion> items = {{SuggestionKind::kBookmark, "", "https://a.example/"},
                                              {SuggestionKind::kHistory, "T \"q\"", "https://b.example/"}};
  // An exact comparison of the text, so it also fixes the key order: nlohmann::json sorts object
  // keys, which puts "local" before "seq" and "t".
  EXPECT_EQ(local_suggestions_message(items, 7).dump(),
            R"({"local":[{"kind":"bookmark","title":"","url":"https://a.example/"},)"
            R"({"kind":"history","title":"T \"q\"","url":"https://b.example/"}],"seq":7,"t":"suggest"})");
  // No suggestions still give a message, with an empty array and not null, and a sequence number
  // of 0 is written out.
  EXPECT_EQ(local_suggestions_message({}, 0).dump(), R"({"local":[],"seq":0,"t":"suggest"})");
}

}  // namespace
}  // namespace kv
