/*
 * Walks the argument text from left to right, cutting it at spaces, and splits the value of a
 * matching flag at its commas. The pieces are views into the caller's text until a language is
 * copied into the result.
 */
#include "platform/gtk/browser_args.h"

namespace kv::platform::gtk {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::vector<std::string> split_language_list(std::string_view list) {
  std::vector<std::string> languages;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    // The weight is cut before trimming, so "fr;q=0.9" gives "fr"; without a semicolon the whole
    // item is kept.
    item = trim(item.substr(0, item.find(';')));
    if (!item.empty()) languages.emplace_back(item);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return languages;
}

}  // namespace

std::vector<std::string> accept_languages(std::string_view browser_args) {
  constexpr std::string_view flag = "--accept-lang=";
  std::vector<std::string> result;
  size_t pos = 0;
  while (pos < browser_args.size()) {
    const size_t end = browser_args.find(' ', pos);
    const std::string_view arg =
        browser_args.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Assigning instead of appending lets a later flag replace an earlier one, even with an empty
    // list.
    if (arg.substr(0, flag.size()) == flag) result = split_language_list(arg.substr(flag.size()));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return result;
}

}  // namespace kv::platform::gtk
