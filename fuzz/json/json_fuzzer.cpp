// Feeds arbitrary bytes to the strict JSON reader behind every profile file and signed document,
// and checks what must hold for every input:
// - the tree reader and the pull reader (the one record readers use) accept the same texts and
//   read the same values;
// - they accept exactly what the reference reader (nlohmann) accepts, except the documented
//   differences: a leading byte-order mark, a NUL byte (the reference takes it for the end of
//   the text) and nesting deeper than kMaxDepth are refused;
//   repeated keys are kept in order where the reference keeps the last; a number below the
//   smallest normal double may read as zero where the reference keeps the subnormal value;
// - a value read writes, reads back equal and writes identically again.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json/cursor.h"
#include "base/json/nlohmann_bridge.h"
#include "base/json/pretty_writer.h"
#include "base/json/strict_reader.h"
#include "common/fuzz_check.h"

namespace {

using kv::json::Value;

using kv::fuzz::check;

// The reference's view of a tree: members sorted by key, the last of repeated keys kept.
Value as_reference_sees(const Value& value) {
  if (const auto* array = value.as_array()) {
    kv::json::Array out;
    for (const Value& element : *array) out.push_back(as_reference_sees(element));
    return Value{std::move(out)};
  }
  if (const auto* object = value.as_object()) {
    std::map<std::string, Value> last;
    for (const auto& member : *object) last[member.key] = as_reference_sees(member.value);
    kv::json::Object out;
    for (auto& [key, member] : last) out.push_back(kv::json::Member{key, std::move(member)});
    return Value{std::move(out)};
  }
  return value;
}

bool tiny(double d) { return d == 0.0 || std::fabs(d) < DBL_MIN; }

// Equal values, but for subnormal numbers, which either side may have read as zero.
bool same(const Value& a, const Value& b) {
  if (a.type() == kv::json::Type::kDouble && b.type() == kv::json::Type::kDouble) {
    const double x = std::get<double>(a.data);
    const double y = std::get<double>(b.data);
    return x == y || (tiny(x) && tiny(y));
  }
  if (a.type() != b.type()) return false;
  if (const auto* array = a.as_array()) {
    const auto& other = *b.as_array();
    if (array->size() != other.size()) return false;
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (!same((*array)[i], other[i])) return false;
    }
    return true;
  }
  if (const auto* object = a.as_object()) {
    const auto& other = *b.as_object();
    if (object->size() != other.size()) return false;
    for (std::size_t i = 0; i < object->size(); ++i) {
      if ((*object)[i].key != other[i].key || !same((*object)[i].value, other[i].value)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  kv::Result<Value> tree = kv::json::parse_strict(text);
  kv::json::Cursor cursor(text);
  Value pulled;
  const bool pulled_ok = cursor.read_value(pulled) && cursor.finish();
  check(pulled_ok == tree.ok());
  if (tree) check(pulled == *tree);

  nlohmann::json reference;
  bool reference_ok = true;
  try {
    reference = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception&) {
    reference_ok = false;
  }
  const bool documented = text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos ||
                          (!tree && tree.error().find("nesting too deep") != std::string::npos);
  if (!documented) {
    check(reference_ok == tree.ok());
    if (tree) check(same(as_reference_sees(*tree), kv::json::from_nlohmann(reference)));
  }

  if (tree) {
    kv::Result<std::string> written = kv::json::write_pretty(*tree);
    check(written.ok());  // every text read is valid UTF-8
    kv::Result<Value> again = kv::json::parse_strict(*written);
    check(again.ok() && *again == *tree);
    kv::Result<std::string> rewritten = kv::json::write_pretty(*again);
    check(rewritten.ok() && *rewritten == *written);
  }
  return 0;
}
