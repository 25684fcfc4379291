// Builds the Value tree through nlohmann's SAX interface, which never throws for bad input and
// never merges repeated keys, and adds the checks nlohmann leaves out (byte-order mark, NUL,
// nesting depth).
#include "base/json/strict_reader.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kv::json {
namespace {

class TreeBuilder {
 public:
  using json = nlohmann::json;

  bool null() { return add(Value{Null{}}); }
  bool boolean(bool b) { return add(Value{b}); }
  bool number_integer(json::number_integer_t n) {
    if (n >= 0) return add(Value{static_cast<uint64_t>(n)});
    return add(Value{static_cast<int64_t>(n)});
  }
  bool number_unsigned(json::number_unsigned_t n) { return add(Value{static_cast<uint64_t>(n)}); }
  bool number_float(json::number_float_t d, const std::string&) { return add(Value{static_cast<double>(d)}); }
  bool string(std::string& s) { return add(Value{std::move(s)}); }
  bool binary(json::binary_t&) { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) { return open(Value{Object{}}); }
  bool key(std::string& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value{Array{}}); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    std::string what = ex.what();
    // Drop nlohmann's "[json.exception.parse_error.101] " tag.
    if (auto end = what.find("] "); !what.empty() && what[0] == '[' && end != std::string::npos) {
      what.erase(0, end + 2);
    }
    error_ = "invalid JSON at byte " + std::to_string(position) + ": " + what;
    return false;
  }

  const std::string& error() const { return error_; }
  Value take() { return std::move(root_); }

 private:
  // Places a finished scalar or a new container into the current container (or as the root)
  // and returns where it now lives.
  Value* place(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Value* top = stack_.back();
    if (auto* array = std::get_if<Array>(&top->data)) {
      array->push_back(std::move(v));
      return &array->back();
    }
    auto& object = std::get<Object>(top->data);
    object.push_back(Member{std::move(key_), std::move(v)});
    key_.clear();
    return &object.back().value;
  }

  bool add(Value v) {
    place(std::move(v));
    return true;
  }

  bool open(Value container) {
    if (stack_.size() >= kMaxDepth) {
      return fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    // The parent does not grow while this child is open, so the pointer stays valid.
    stack_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  bool fail(std::string text) {
    error_ = std::move(text);
    return false;
  }

  Value root_;
  std::vector<Value*> stack_;
  std::string key_;
  std::string error_;
};

}  // namespace

Result<Value> parse_strict(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return make_error("invalid JSON: byte-order mark");
  if (text.find('\0') != std::string_view::npos) return make_error("invalid JSON: NUL byte");
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                   /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception& ex) {
    return make_error(std::string("invalid JSON: ") + ex.what());
  }
  if (!ok) {
    if (builder.error().empty()) return make_error("invalid JSON");
    return make_error(builder.error());
  }
  return builder.take();
}

}  // namespace kv::json
