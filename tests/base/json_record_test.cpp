// Reading and writing declared records: both document forms, repeated and missing fields, the
// strict text rules, and the exact field types.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/record.h"

namespace kv {
namespace {

// Reads and writes two sample records through their declared field lists, the one source for
// names, positions and which fields may be absent. A document can give a record as an object or as
// a positional array, and both forms may be mixed inside one list. Sample carries the exact-type
// checks for 64-bit, 32-bit, boolean and floating fields, and Holder nests it to test lists. Each
// sample text is read twice, straight from the text and through a parsed tree, and the two ways
// must agree on acceptance.
struct Sample {
  std::string name;
  uint64_t when = 0;
  uint32_t count = 0;
  bool flag = true;        // optional
  double ratio = 1.5;      // optional
};

// Holder has one required and one optional field, so its positional form may be a list holding
// just the items.
struct Holder {
  std::vector<Sample> items;
  std::string label = "none";  // optional
};

}  // namespace

// The specializations stand outside the unnamed namespace because C++ requires them in a namespace
// that encloses json::RecordFields. That is why the unnamed namespace is closed before them and
// opened again after.
template <>
struct json::RecordFields<Sample> {
  // The order here is part of the format: it sets the positions in the array form, the order of
  // written members and the indexes from match_field(). With three required fields first and two
  // optional ones last, an array may hold 3 to 5 elements. Moving a field changes the meaning of
  // positional documents.
  static constexpr auto fields = std::tuple{
      required_field("name", &Sample::name), required_field("when", &Sample::when),
      required_field("count", &Sample::count), optional_field("flag", &Sample::flag),
      optional_field("ratio", &Sample::ratio)};
};

template <>
struct json::RecordFields<Holder> {
  static constexpr auto fields =
      std::tuple{required_field("items", &Holder::items), optional_field("label", &Holder::label)};
};

namespace {

TEST(JsonRecord, ReadsOrRefusesSampleDocuments) {
  struct Case {
    const char* why;
    std::string text;
    // A fragment looked for anywhere in the error, so the surrounding words may change without
    // breaking the case.
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"object form, any member order", R"({"count":3,"when":7,"name":"a"})", nullptr},
      {"positional form with the required fields only", R"(["a",7,3])", nullptr},
      {"positional form with every field", R"(["a",7,3,false,2])", nullptr},
      {"white space of all four kinds around", " \t\r\n[\"a\",7,3]\n\r\t ", nullptr},
      {"unknown members skipped, even repeated", R"({"x":[1],"name":"a","x":{},"when":7,"count":3})", nullptr},
      {"repeated field", R"({"name":"a","when":7,"count":3,"name":"a"})", "duplicate field `name`"},
      {"repeated field through an escaped key", R"({"name":"a","when":7,"count":3,"n\u0061me":"b"})",
       "duplicate field `name`"},
      {"missing required field", R"({"name":"a","count":3})", "missing field `when`"},
      {"positional form too short", R"(["a",7])", "invalid length 2, expected 3 to 5 elements"},
      {"positional form too long", R"(["a",7,3,true,1.0,"x"])", "invalid length 6, expected 3 to 5 elements"},
      {"string for an integer", R"({"name":"a","when":"7","count":3})", "invalid type"},
      {"negative time", R"({"name":"a","when":-1,"count":3})", "invalid type"},
      {"fractional time", R"({"name":"a","when":7.0,"count":3})", "invalid type"},
      {"count past 32 bits", R"({"name":"a","when":7,"count":4294967296})", "invalid value"},
      {"null for a boolean", R"({"name":"a","when":7,"count":3,"flag":null})", "invalid type"},
      {"string for a number", R"({"name":"a","when":7,"count":3,"ratio":"2"})", "invalid type"},
      {"top-level string", R"("a")", "invalid type"},
      {"trailing text", R"(["a",7,3] x)", "invalid JSON"},
      {"two values", R"(["a",7,3] ["a",7,3])", "invalid JSON"},
      {"form feed is no JSON white space", "\f[\"a\",7,3]", "invalid JSON"},
      {"leading byte-order mark", "\xEF\xBB\xBF[\"a\",7,3]", "byte-order mark"},
      {"NUL byte after the value", std::string("[\"a\",7,3]\0", 10), "NUL"},
      {"comment", "[\"a\",7,3] // c", "invalid JSON"},
      {"invalid UTF-8 inside a string", "[\"a\xFF\",7,3]", "invalid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Result<Sample> result = json::read_document<Sample>(c.text);
    if (c.error == nullptr) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      // The assertion must stop the test here, since error() is read next and belongs to a failed
      // Result.
      ASSERT_FALSE(result.ok());
      EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    }
    // Reading from a tree (as page messages are read) follows the same rules.
    Result<json::Value> tree = json::parse_strict(c.text);
    // The tree is decoded only if the text parsed. Some cases fail in the parser, such as the form
    // feed, and others only in the decoder, such as a count of 4294967296.
    bool tree_ok = tree.ok() && json::decode_value<Sample>(*tree).ok();
    EXPECT_EQ(tree_ok, result.ok());
    // The field values are compared only when both readings succeeded, as there is no record to
    // look at otherwise.
    if (tree.ok() && result.ok()) {
      Sample from_tree = *json::decode_value<Sample>(*tree);
      EXPECT_EQ(from_tree.name, result->name);
      EXPECT_EQ(from_tree.when, result->when);
      EXPECT_EQ(from_tree.ratio, result->ratio);
    }
  }
}

TEST(JsonRecord, AbsentOptionalFieldsKeepTheirDefaults) {
  // The largest values of both integer types: 2^64-1 must not pass through a double, which would
  // round it to 2^64, and 4294967295 is the last count that fits 32 bits.
  Result<Sample> sample = json::read_document<Sample>(R"(["a",18446744073709551615,4294967295])");
  ASSERT_TRUE(sample.ok()) << sample.error();
  EXPECT_EQ(sample->name, "a");
  EXPECT_EQ(sample->when, UINT64_MAX);
  EXPECT_EQ(sample->count, UINT32_MAX);
  EXPECT_TRUE(sample->flag);
  EXPECT_EQ(sample->ratio, 1.5);

  Result<Sample> integral = json::read_document<Sample>(R"({"name":"","when":0,"count":0,"ratio":3})");
  ASSERT_TRUE(integral.ok()) << integral.error();
  EXPECT_EQ(integral->ratio, 3.0);  // an integer is a number for a double field
}

TEST(JsonRecord, OneBadElementFailsTheWholeList) {
  // The second element has two values where a Sample needs at least three. The error comes from
  // that element, and the good first one is not returned on its own.
  Result<Holder> bad = json::read_document<Holder>(R"({"items":[["a",1,1],["b",2]]})");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("invalid length 2"), std::string::npos) << bad.error();
  // The outermost array is the Holder in positional form, the next one is its items list. Inside
  // it, one Sample is positional and the other an object.
  Result<Holder> good = json::read_document<Holder>(R"([[["a",1,1],{"name":"b","when":2,"count":2}]])");
  ASSERT_TRUE(good.ok()) << good.error();
  ASSERT_EQ(good->items.size(), 2u);
  EXPECT_EQ(good->items[1].name, "b");
  EXPECT_EQ(good->label, "none");
}

TEST(JsonRecord, WritesFieldsInDeclarationOrderAndReadsThemBack) {
  // The initializers follow the member order of the structs. The second item has flag at its
  // default of true, to show that optional fields are written even when they hold it.
  Holder holder{{{"a\"b", 7, 3, false, 0.1}, {"\xC3\xA9", 0, 1, true, 2.0}}, "x"};
  Result<std::string> text = json::write_document(holder);
  ASSERT_TRUE(text.ok()) << text.error();
  // Records are written in object form, not the positional one. The quote in the name is escaped,
  // the é stays as its two UTF-8 bytes, and 2.0 keeps its fraction so that it still reads as a
  // floating number.
  EXPECT_EQ(*text,
            "{\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"name\": \"a\\\"b\",\n"
            "      \"when\": 7,\n"
            "      \"count\": 3,\n"
            "      \"flag\": false,\n"
            "      \"ratio\": 0.1\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"\xC3\xA9\",\n"
            "      \"when\": 0,\n"
            "      \"count\": 1,\n"
            "      \"flag\": true,\n"
            "      \"ratio\": 2.0\n"
            "    }\n"
            "  ],\n"
            "  \"label\": \"x\"\n"
            "}");
  Result<Holder> back = json::read_document<Holder>(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_EQ(back->items.size(), 2u);
  EXPECT_EQ(back->items[0].name, "a\"b");
  // Exact equality is right here: the written 0.1 is the shortest text that reads back to the same
  // double.
  EXPECT_EQ(back->items[0].ratio, 0.1);
  EXPECT_EQ(back->items[1].name, "\xC3\xA9");
}

TEST(JsonRecord, InvalidUtf8FailsTheWriteInsteadOfThrowing) {
  // 0xC3 announces a two-byte character, but the string ends there. The bad text sits in a nested
  // record, so the failure has to travel up from the list to write_document().
  Holder holder{{{"bad \xC3", 1, 1, true, 1.0}}, "x"};
  Result<std::string> text = json::write_document(holder);
  ASSERT_FALSE(text.ok());
  EXPECT_NE(text.error().find("UTF-8"), std::string::npos);
}

TEST(JsonRecord, MatchFieldIsExactAndCaseSensitive) {
  // The result is the zero-based position in the field list. A name that matches nothing gives 5,
  // the number of fields, so callers must compare with the count before using it as an index.
  EXPECT_EQ(json::match_field<Sample>("name"), 0u);
  EXPECT_EQ(json::match_field<Sample>("ratio"), 4u);
  EXPECT_EQ(json::match_field<Sample>("Name"), 5u);
  EXPECT_EQ(json::match_field<Sample>("name "), 5u);
}

}  // namespace
}  // namespace kv
