/*
 * Builds indented JSON text in one growing string, driven by a sequence of begin, key, value and
 * end calls. Every value and key first goes through before_value(), which consults the stack of
 * open containers to place commas and line breaks. Invalid UTF-8 does not stop the writing: the
 * first error is kept, and take() returns it in place of the text. Callers must balance begin and
 * end calls and write exactly one value after each key.
 */
#include "base/json/pretty_writer.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "base/json/utf8_sequence.h"

namespace kv::json {

bool append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Taken before the opening quote, so a failure part-way through also removes that quote and the
  // bytes already copied.
  const std::size_t restore = out.size();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  out.push_back('"');
  while (p < end) {
    // Plain bytes are copied as one run, which is empty when two special bytes are adjacent.
    const unsigned char* run = p;
    while (p < end && detail::kPlainStringByte[*p]) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    unsigned char c = *p;
    if (c >= 0x80) {
      std::size_t length = detail::utf8_sequence(p, end);
      if (length == 0) {
        out.resize(restore);
        return false;
      }
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
      continue;
    }
    ++p;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.push_back('"');
  return true;
}

std::string format_double(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // A double of 3 prints as "3" and becomes "3.0", so it reads back as kDouble and not as an
  // integer; "1e+20" stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

void PrettyWriter::newline_indent() {
  // One append of a prepared line start for the usual depths. A constant with no destructor:
  // saves on the profile writer's thread may run while the process exits.
  static constexpr std::string_view kLineStarts =
      "\n                                                                ";
  // The 64 spaces serve up to 32 open containers; at depth 33 the indent is 66 and the other
  // branch builds the line start.
  static_assert(kLineStarts.size() == 1 + 2 * 32);
  const std::size_t indent = 2 * open_.size();
  if (indent < kLineStarts.size()) {
    out_.append(kLineStarts.data(), indent + 1);
  } else {
    out_.push_back('\n');
    out_.append(indent, ' ');
  }
}

// Every value but a member's value starts on a new line inside its container.
void PrettyWriter::before_value() {
  // key() has already written the comma and line break for this member, so its value follows on
  // the same line.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (open_.empty()) return;
  // The flag is still false for the first element, which therefore gets no comma.
  if (open_.back()) out_.push_back(',');
  open_.back() = true;
  newline_indent();
}

void PrettyWriter::begin_object() {
  before_value();
  out_.push_back('{');
  // Pushed only after before_value(), which must lay out the opening brace as an element of the
  // parent.
  open_.push_back(false);
}

void PrettyWriter::end_container(char closer) {
  bool had_elements = open_.back();
  // Popped before the line break, so the closer is indented like the line that opened the
  // container. An empty container skips the break and stays "{}" or "[]".
  open_.pop_back();
  if (had_elements) newline_indent();
  out_.push_back(closer);
}

void PrettyWriter::end_object() { end_container('}'); }

void PrettyWriter::begin_array() {
  before_value();
  out_.push_back('[');
  open_.push_back(false);
}

void PrettyWriter::end_array() { end_container(']'); }

void PrettyWriter::key(std::string_view name) {
  before_value();
  if (!append_json_string(out_, name) && !failed_) {
    failed_ = true;
    error_ = "key is not valid UTF-8";
  }
  out_ += ": ";
  // Set last, because before_value() above would otherwise take the key for a value and omit its
  // separator.
  after_key_ = true;
}

void PrettyWriter::null() {
  before_value();
  out_ += "null";
}

void PrettyWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void PrettyWriter::unsigned_integer(uint64_t value) {
  before_value();
  // The longest uint64_t has 20 digits, so the conversion always fits and ec needs no check.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
}

void PrettyWriter::integer(int64_t value) {
  before_value();
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
}

void PrettyWriter::number(double value) {
  before_value();
  out_ += format_double(value);
}

void PrettyWriter::string(std::string_view text) {
  before_value();
  if (!append_json_string(out_, text)) {
    if (!failed_) {
      failed_ = true;
      error_ = "text is not valid UTF-8";
    }
    // The failed call left nothing behind, so an empty string keeps the layout going; take() will
    // not return this text.
    out_ += "\"\"";
  }
}

// Recurses once per nesting level, so stack use grows with the depth of the tree. Repeated keys
// are written as often as the object holds them.
void PrettyWriter::value(const Value& v) {
  switch (v.type()) {
    case Type::kNull: null(); break;
    case Type::kBool: boolean(std::get<bool>(v.data)); break;
    case Type::kInteger: integer(std::get<int64_t>(v.data)); break;
    case Type::kUnsigned: unsigned_integer(std::get<uint64_t>(v.data)); break;
    case Type::kDouble: number(std::get<double>(v.data)); break;
    case Type::kString: string(std::get<std::string>(v.data)); break;
    case Type::kArray:
      begin_array();
      for (const Value& element : std::get<Array>(v.data)) value(element);
      end_array();
      break;
    case Type::kObject:
      begin_object();
      for (const Member& member : std::get<Object>(v.data)) {
        key(member.key);
        value(member.value);
      }
      end_object();
      break;
  }
}

Result<std::string> PrettyWriter::take() {
  if (failed_) return make_error(error_);
  return std::move(out_);
}

Result<std::string> write_pretty(const Value& value) {
  PrettyWriter writer;
  writer.value(value);
  return writer.take();
}

}  // namespace kv::json
