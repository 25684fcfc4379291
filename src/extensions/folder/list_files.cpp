/*
 * Reads and rewrites two small text files that hold one slug per line. Both are parsed through
 * slug_lines, so blank lines, stray spaces and malformed names drop out before a caller sees them.
 * A change reads the whole file, edits the list or text in memory and hands the result to
 * replace_file_text. Nothing is held between the read and the write, so two changes to the same
 * file must run one after the other.
 */
#include "extensions/folder/list_files.h"

#include <filesystem>

#include "extensions/folder/extension_paths.h"
#include "extensions/folder/file_text.h"
#include "extensions/slug.h"

namespace kv {

namespace {

std::string_view trim(std::string_view line) {
  // "\r" is in the set, so a file with "\r\n" line ends gives the same slugs.
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const std::size_t start = line.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return {};
  return line.substr(start, line.find_last_not_of(kSpace) - start + 1);
}

// The next trimmed line of `text` from `pos` that is a valid slug; advances `pos`.
std::optional<std::string> next_extension_id_line(std::string_view text, std::size_t& pos) {
  // For "a\nb" (size 3) the first line ends at 1 and pos becomes 2; the second ends at 3 and pos
  // becomes 4, which is past the size and stops the next call.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (is_valid_slug(line)) return std::string(line);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> slug_lines(std::string_view text) {
  std::vector<std::string> slugs;
  std::size_t pos = 0;
  while (auto slug = next_extension_id_line(text, pos)) slugs.push_back(std::move(*slug));
  return slugs;
}

std::vector<std::string> read_install_queue(const ExtensionsFolder& extensions_folder) {
  const auto text = read_file_text(extension_queue_path(extensions_folder));
  return text ? slug_lines(*text) : std::vector<std::string>{};
}

void remove_from_install_queue(const ExtensionsFolder& extensions_folder, const std::string& slug) {
  const std::string path = extension_queue_path(extensions_folder);
  const auto text = read_file_text(path);
  if (!text) return;
  std::vector<std::string> rest;
  bool listed = false;
  for (std::string& queued : slug_lines(*text)) {
    // Every copy of a slug queued twice is dropped, not just the first.
    if (queued == slug) {
      listed = true;
    } else {
      rest.push_back(std::move(queued));
    }
  }
  // A file that lists only invalid lines goes as well: nothing in it will ever be installed.
  if (rest.empty()) {
    std::error_code ignored;
    // The removal has to happen here, because write_install_queue leaves the old file alone when
    // it is given no valid slug.
    std::filesystem::remove(path, ignored);
  } else if (listed) {
    write_install_queue(extensions_folder, rest);
  }
}

void write_install_queue(const ExtensionsFolder& extensions_folder, const std::vector<std::string>& slugs) {
  std::string text;
  for (const std::string& slug : slugs) {
    if (!is_valid_slug(slug)) continue;
    if (!text.empty()) text += '\n';
    text += slug;
  }
  if (text.empty()) return;
  std::error_code ec;
  // The temporary file is created beside the target, so the folder must exist first.
  std::filesystem::create_directories(extensions_folder.path, ec);
  if (ec) return;
  (void)replace_file_text(extension_queue_path(extensions_folder), text);
}

void record_pending_removal(const ExtensionsFolder& extensions_folder, const std::string& slug) {
  const std::string path = extension_removed_path(extensions_folder);
  std::string text = read_file_text(path).value_or("");
  for (const std::string& listed : slug_lines(text)) {
    if (listed == slug) return;
  }
  // A last line without its "\n" keeps the new slug off it.
  if (!text.empty() && text.back() != '\n') text += '\n';
  // With "a\nb" on disk, adding "c" gives "a\nb\nc\n"; the existing lines are kept as they are,
  // valid or not.
  text += slug + "\n";
  (void)replace_file_text(path, text);
}

}  // namespace kv
