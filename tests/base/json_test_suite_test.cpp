// The public JSON conformance cases run through the strict reader: every "n_" document must be
// refused, every "y_" document accepted, and each implementation-defined "i_" document has the
// outcome listed below with its reason.
//
// Repeated keys are not refused at this level: objects keep every member, and record readers
// refuse a repeated field of their own while skipping repeated unknown members. The two "y_"
// cases with a repeated key are therefore accepted, and the test checks that both members stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "base/json/strict_reader.h"

namespace kv::json {
namespace {

namespace fs = std::filesystem;

// Runs parse_strict() over the JSONTestSuite files and compares only acceptance or refusal, chosen
// by the first letter of the file name. Files are read as raw bytes in binary mode, since many
// hold invalid UTF-8, NUL bytes or particular line ends that must reach the reader unchanged.
// Cases the standard leaves open are looked up by file name in a table of decided outcomes. A
// second test opens two accepted files again and looks at the members they produced.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reason is printed when the outcome differs, so a failing case explains the decision it
// contradicts.
struct Expectation {
  bool accepted;
  const char* reason;
};

// Keyed by the full file name with its extension, as the directory listing gives it. The map is a
// function-local static, built on the first call and then shared by the later lookups. Changing
// what the strict reader accepts means changing the matching entry and its reason here.
const std::map<std::string, Expectation>& implementation_defined() {
  static const std::map<std::string, Expectation> table = {
      {"i_number_double_huge_neg_exp.json", {true, "underflows to 0, a finite number"}},
      {"i_number_real_underflow.json", {true, "underflows to 0, a finite number"}},
      {"i_number_huge_exp.json", {false, "overflows to infinity, which no record can hold"}},
      {"i_number_neg_int_huge_exp.json", {false, "overflows to -infinity"}},
      {"i_number_pos_double_huge_exp.json", {false, "overflows to infinity"}},
      {"i_number_real_neg_overflow.json", {false, "overflows to -infinity"}},
      {"i_number_real_pos_overflow.json", {false, "overflows to infinity"}},
      {"i_number_too_big_neg_int.json", {true, "beyond 64 bits: read as a double, refused by integer fields"}},
      {"i_number_too_big_pos_int.json", {true, "beyond 64 bits: read as a double, refused by integer fields"}},
      {"i_number_very_big_negative_int.json", {true, "beyond 64 bits: read as a double"}},
      {"i_object_key_lone_2nd_surrogate.json", {false, "a lone surrogate escape is no Unicode text"}},
      {"i_string_1st_surrogate_but_2nd_missing.json", {false, "lone surrogate escape"}},
      {"i_string_1st_valid_surrogate_2nd_invalid.json", {false, "high surrogate not followed by a low one"}},
      {"i_string_incomplete_surrogate_and_escape_valid.json", {false, "lone surrogate escape"}},
      {"i_string_incomplete_surrogate_pair.json", {false, "lone surrogate escape"}},
      {"i_string_incomplete_surrogates_escape_valid.json", {false, "lone surrogate escape"}},
      {"i_string_invalid_lonely_surrogate.json", {false, "lone surrogate escape"}},
      {"i_string_invalid_surrogate.json", {false, "lone surrogate escape"}},
      {"i_string_inverted_surrogates_U+1D11E.json", {false, "low surrogate before the high one"}},
      {"i_string_lone_second_surrogate.json", {false, "lone surrogate escape"}},
      {"i_string_UTF-8_invalid_sequence.json", {false, "invalid UTF-8 in a string"}},
      {"i_string_UTF8_surrogate_U+D800.json", {false, "UTF-8 encoding of a surrogate"}},
      {"i_string_invalid_utf-8.json", {false, "invalid UTF-8 in a string"}},
      {"i_string_iso_latin_1.json", {false, "Latin-1 bytes are not UTF-8"}},
      {"i_string_lone_utf8_continuation_byte.json", {false, "invalid UTF-8 in a string"}},
      {"i_string_not_in_unicode_range.json", {false, "UTF-8 form of a value past U+10FFFF"}},
      {"i_string_overlong_sequence_2_bytes.json", {false, "overlong UTF-8"}},
      {"i_string_overlong_sequence_6_bytes.json", {false, "overlong UTF-8"}},
      {"i_string_overlong_sequence_6_bytes_null.json", {false, "overlong UTF-8"}},
      {"i_string_truncated-utf-8.json", {false, "truncated UTF-8"}},
      {"i_string_UTF-16LE_with_BOM.json", {false, "only UTF-8 is read; a byte-order mark is refused"}},
      {"i_string_utf16BE_no_BOM.json", {false, "only UTF-8 is read (NUL bytes)"}},
      {"i_string_utf16LE_no_BOM.json", {false, "only UTF-8 is read (NUL bytes)"}},
      {"i_structure_500_nested_arrays.json", {true, "within the nesting limit"}},
      {"i_structure_UTF-8_BOM_empty_object.json", {false, "a leading byte-order mark is refused"}},
  };
  return table;
}

TEST(JsonTestSuite, EveryParsingCaseHasItsOutcome) {
  fs::path folder = fs::path(KV_SOURCE_DIR) / "tests/data/JSONTestSuite/test_parsing";
  // Stops here when the data folder is absent; the directory_iterator below would throw on a
  // missing path instead of giving a readable failure.
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  // Files seen per kind: slot 0 for "y", slot 1 for "n", slot 2 for "i". The order of the
  // directory listing is unspecified, so nothing may depend on it.
  int counts[3] = {0, 0, 0};
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    // A file that cannot be opened reads as empty text. That is no valid JSON, so an unreadable
    // "y_" file shows up as a failure.
    Result<Value> result = parse_strict(read_bytes(entry.path()));
    switch (name[0]) {
      case 'y':
        ++counts[0];
        EXPECT_TRUE(result.ok()) << result.error();
        break;
      case 'n':
        ++counts[1];
        EXPECT_FALSE(result.ok());
        break;
      // The braces give the iterator its own scope; without them the jump to default would cross
      // its initialization, which C++ does not allow.
      case 'i': {
        ++counts[2];
        auto it = implementation_defined().find(name);
        // Must be fatal, because the next line dereferences the iterator. A new "i_" file
        // therefore ends the test until its outcome is added to the table.
        ASSERT_NE(it, implementation_defined().end()) << "no documented outcome";
        // For example, i_number_huge_exp.json is listed as refused, so the test fails if the
        // reader returns a value for it.
        EXPECT_EQ(result.ok(), it->second.accepted) << it->second.reason;
        break;
      }
      default:
        // Any other first letter means a stray file in the folder, which is reported instead of
        // silently skipped.
        ADD_FAILURE() << "unexpected file";
    }
  }
  // The whole suite ran, not an empty or partial copy.
  EXPECT_EQ(counts[0], 95);
  EXPECT_EQ(counts[1], 188);
  // The table also has 35 entries. Since every "i_" file must be found in it and file names are
  // unique, this count shows that no entry is left over for a file that is gone. Updating the
  // suite means updating these three numbers.
  EXPECT_EQ(counts[2], 35);
}

// Record readers can refuse a repeated field only if the parser hands them both copies, so an
// object must behave as an ordered list of members, not as a map.
TEST(JsonTestSuite, RepeatedKeysAreKeptForRecordReaders) {
  fs::path folder = fs::path(KV_SOURCE_DIR) / "tests/data/JSONTestSuite/test_parsing";
  struct Case {
    const char* file;
    const char* first;
    const char* second;
  } cases[] = {
      {"y_object_duplicated_key.json", "b", "c"},
      {"y_object_duplicated_key_and_value.json", "b", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Result<Value> result = parse_strict(read_bytes(folder / c.file));
    ASSERT_TRUE(result.ok()) << result.error();
    const Object* object = result->as_object();
    ASSERT_NE(object, nullptr);
    // Fatal, because the lines below index both members; a reader that kept just the last one
    // would give size 1.
    ASSERT_EQ(object->size(), 2u);
    EXPECT_EQ((*object)[0].key, "a");
    EXPECT_EQ((*object)[1].key, "a");
    // Members stay in document order: in the first case "b" comes before "c".
    EXPECT_EQ(*(*object)[0].value.as_string(), c.first);
    EXPECT_EQ(*(*object)[1].value.as_string(), c.second);
  }
}

}  // namespace
}  // namespace kv::json
