// The Bookmarks file is read in one pass with the strict reader's pull cursor and an explicit
// stack, never as a tree: a file nested thousands of levels deep costs a few bytes per level
// and no recursion. Only the members that decide a node are kept.
#include "import/chrome_bookmarks.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "base/json/cursor.h"
#include "import/import_time.h"
#include "import/kept_values.h"

namespace kv::import {
namespace {

using json::Cursor;

constexpr std::array<std::string_view, 3> kRootNames = {"bookmark_bar", "other", "synced"};

// Every http and https bookmark counts towards the 5,000 read, long ones the merge drops too.
bool is_web_address(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

// Only the first 5,000 bookmarks of any part of the tree can be read, so no list holds more.
void append_up_to_limit(std::vector<Bookmark>& to, std::vector<Bookmark>& from) {
  for (Bookmark& bookmark : from) {
    if (to.size() >= kMaxImportedBookmarks) return;
    to.push_back(std::move(bookmark));
  }
}

// A bookmark node being read. Its first "type", "url", "date_added", "name" and "children"
// members decide it, in whatever order they come: the file lists "children" before "type", so
// a node's children are read before it is known whether they count (a url node's do not).
struct Node {
  std::size_t depth = 0;
  std::size_t root = 0;
  bool has_type = false;
  bool is_url = false;
  bool has_url = false;
  bool has_date = false;
  bool has_name = false;
  bool has_children = false;
  std::optional<std::string> url;  // when the first "url" is a web address
  uint64_t added = 0;
  std::string name;
  std::vector<Bookmark> found;  // from its first "children" array
};

enum class Level { kDocument, kRoots, kNode, kChildren };

struct Frame {
  Level level;
  Cursor::Container container;
  Node node;  // kNode only
};

class BookmarksReader {
 public:
  enum class Outcome { kRead, kInvalid, kTooDeep };

  explicit BookmarksReader(std::string_view text) : cursor_(text, kMaxBookmarksNesting) {}

  Outcome read() {
    bool opened = cursor_.peek() == Cursor::Next::kObject ? open(Level::kDocument) : skip_value();
    if (!opened) return failure();
    while (!frames_.empty()) {
      Frame& top = frames_.back();
      Level level = top.level;
      bool more = level == Level::kChildren ? cursor_.next_element(top.container)
                                            : cursor_.next_member(top.container, key_);
      if (more) {
        if (!(level == Level::kChildren ? child() : member(level))) return failure();
        continue;
      }
      if (!cursor_.ok()) return Outcome::kInvalid;
      close();
    }
    return cursor_.finish() ? Outcome::kRead : Outcome::kInvalid;
  }

  std::vector<Bookmark> take() {
    std::vector<Bookmark> list;
    for (std::vector<Bookmark>& root : roots_) append_up_to_limit(list, root);
    return list;
  }

 private:
  Outcome failure() const { return too_deep_ ? Outcome::kTooDeep : Outcome::kInvalid; }

  bool room_for_a_level() {
    if (frames_.size() + skipping_.size() < kMaxBookmarksNesting) return true;
    too_deep_ = true;
    return false;
  }

  bool open(Level level, Node node = {}) {
    if (!room_for_a_level()) return false;
    Frame frame{level, {}, std::move(node)};
    bool begun = level == Level::kChildren ? cursor_.begin_array(frame.container)
                                           : cursor_.begin_object(frame.container);
    if (!begun) return false;
    frames_.push_back(std::move(frame));
    return true;
  }

  bool member(Level level) {
    if (level == Level::kNode) return node_member();
    if (level == Level::kDocument) {
      if (key_ != "roots" || roots_seen_) return skip_value();
      roots_seen_ = true;
      return cursor_.peek() == Cursor::Next::kObject ? open(Level::kRoots) : skip_value();
    }
    for (std::size_t i = 0; i < kRootNames.size(); ++i) {
      if (key_ != kRootNames[i] || root_seen_[i]) continue;
      root_seen_[i] = true;
      if (cursor_.peek() != Cursor::Next::kObject) return skip_value();
      Node root;
      root.root = i;
      return open(Level::kNode, std::move(root));
    }
    return skip_value();
  }

  bool node_member() {
    Node& node = frames_.back().node;
    bool is_text = false;
    if (key_ == "type" && !node.has_type) {
      node.has_type = true;
      if (!read_text(scratch_, is_text)) return false;
      node.is_url = is_text && scratch_ == "url";
      return true;
    }
    if (key_ == "url" && !node.has_url) {
      node.has_url = true;
      if (!read_text(scratch_, is_text)) return false;
      if (is_text && is_web_address(scratch_)) node.url = scratch_;
      return true;
    }
    if (key_ == "date_added" && !node.has_date) {
      node.has_date = true;
      if (!read_text(scratch_, is_text)) return false;
      std::optional<int64_t> micros = is_text ? parse_decimal_int64(scratch_) : std::nullopt;
      if (micros) node.added = chromium_time(*micros);
      return true;
    }
    if (key_ == "name" && !node.has_name) {
      node.has_name = true;
      return read_text(node.name, is_text);
    }
    if (key_ == "children" && !node.has_children) {
      node.has_children = true;
      bool visited = !(node.has_type && node.is_url) && node.depth + 1 < kMaxBookmarkDepth;
      if (visited && cursor_.peek() == Cursor::Next::kArray) return open(Level::kChildren);
    }
    return skip_value();
  }

  // An element of a children array: a node one level below the array's owner.
  bool child() {
    const Node& owner = frames_[frames_.size() - 2].node;
    if (cursor_.peek() != Cursor::Next::kObject) return skip_value();
    Node node;
    node.depth = owner.depth + 1;
    node.root = owner.root;
    return open(Level::kNode, std::move(node));
  }

  // A closed node hands its bookmarks to its owner: the children array's node, or its root.
  void close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.level != Level::kNode) return;
    Node& node = frame.node;
    std::vector<Bookmark> found;
    if (node.has_type && node.is_url) {
      if (node.url) found.push_back(Bookmark{std::move(*node.url), bookmark_title_to_keep(node.name), node.added});
    } else {
      found = std::move(node.found);
    }
    if (frames_.back().level == Level::kRoots) {
      append_up_to_limit(roots_[node.root], found);
    } else {
      append_up_to_limit(frames_[frames_.size() - 2].node.found, found);
    }
  }

  // The next value into `out` when it is a string (else `out` empty and the value skipped).
  bool read_text(std::string& out, bool& is_text) {
    out.clear();
    is_text = cursor_.peek() == Cursor::Next::kString;
    return is_text ? cursor_.read_string(out) : skip_value();
  }

  // Validates the next value whole and keeps nothing, one level at a time on `skipping_`.
  bool skip_value() {
    for (;;) {
      switch (cursor_.peek()) {
        case Cursor::Next::kObject:
        case Cursor::Next::kArray: {
          bool object = cursor_.peek() == Cursor::Next::kObject;
          Cursor::Container container;
          if (!room_for_a_level()) return false;
          if (!(object ? cursor_.begin_object(container) : cursor_.begin_array(container))) return false;
          skipping_.emplace_back(object, container);
          break;
        }
        case Cursor::Next::kString:
          scratch_.clear();
          if (!cursor_.read_string(scratch_)) return false;
          break;
        case Cursor::Next::kBool: {
          bool ignored = false;
          if (!cursor_.read_bool(ignored)) return false;
          break;
        }
        case Cursor::Next::kNull:
          if (!cursor_.read_null()) return false;
          break;
        case Cursor::Next::kNumber:
          if (!cursor_.read_number(number_)) return false;
          break;
        case Cursor::Next::kInvalid:
          return cursor_.read_value(number_);  // records the error
      }
      // Close the levels that end here; otherwise the next value of the innermost one follows.
      for (;;) {
        if (skipping_.empty()) return true;
        auto& [object, container] = skipping_.back();
        if (object ? cursor_.next_member(container, skipped_key_) : cursor_.next_element(container)) break;
        if (!cursor_.ok()) return false;
        skipping_.pop_back();
      }
    }
  }

  Cursor cursor_;
  std::vector<Frame> frames_;
  std::vector<std::pair<bool, Cursor::Container>> skipping_;  // (an object?, its state)
  bool too_deep_ = false;
  bool roots_seen_ = false;
  std::array<bool, 3> root_seen_{};
  std::array<std::vector<Bookmark>, 3> roots_;
  std::string key_;
  std::string skipped_key_;
  std::string scratch_;
  json::Value number_;
};

}  // namespace

// Accepts one optional sign and then digits only: "+12" gives 12, while "", "-" and "1 " give
// none.
std::optional<int64_t> parse_decimal_int64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parsed as unsigned magnitude so that the most negative value fits too.
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) {
    // Negatives may reach a magnitude of 2^63: 0 - 2^63 wraps to 2^63 unsigned, which the cast
    // turns into the smallest int64_t.
    if (magnitude > uint64_t{1} << 63) return std::nullopt;
    return static_cast<int64_t>(0 - magnitude);
  }
  if (magnitude > uint64_t{INT64_MAX}) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

std::optional<std::vector<Bookmark>> read_chrome_bookmarks(std::string_view text) {
  BookmarksReader reader(text);
  switch (reader.read()) {
    case BookmarksReader::Outcome::kRead: return reader.take();
    case BookmarksReader::Outcome::kTooDeep: return std::vector<Bookmark>{};
    case BookmarksReader::Outcome::kInvalid: break;
  }
  return std::nullopt;
}

}  // namespace kv::import
