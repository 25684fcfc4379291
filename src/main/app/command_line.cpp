/*
 * Turns the raw argument list into a data-folder choice, two yes-or-no flags and a list of
 * addresses to open. Each question scans the list afresh and nothing is cached. An argument
 * becomes an address either by parsing as a URL or, failing that, by naming something that exists
 * on disk.
 */
#include "main/app/command_line.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"
#include "base/url/url.h"

namespace kv {

namespace {

constexpr std::string_view kProfileEquals = "--profile=";
constexpr std::size_t kLongestArgument = 8192;

bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == flag; });
}

std::optional<std::string> existing_path_to_url(std::string_view text) {
  std::error_code error;
  const std::filesystem::path path{std::string(text)};
  // status() follows links: a dangling link names nothing.
  if (!std::filesystem::exists(std::filesystem::status(path, error)) || error) return std::nullopt;
  // Resolves links and makes a relative path absolute against the working directory, since a file
  // address needs an absolute path.
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error || !canonical.is_absolute()) return std::nullopt;
  return url::file_url_from_path(text::to_valid_utf8(canonical.string()));
}

}  // namespace

std::optional<std::string> init_profile_override(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() >= kProfileEquals.size() && arg.compare(0, kProfileEquals.size(), kProfileEquals) == 0) {
      return arg.substr(kProfileEquals.size());
    }
    if (arg == "--profile") {
      // The next argument is taken whatever it looks like, even when it begins with "--".
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool has_smoke_test_flag(const std::vector<std::string>& args) { return has_flag(args, "--smoke-test"); }

bool has_after_restart_flag(const std::vector<std::string>& args) {
  return has_flag(args, "--after-restart");
}

std::optional<std::string> command_line_arg_to_url(std::string_view arg) {
  const std::string_view trimmed = text::trim_white_space(arg);
  if (trimmed.empty() || trimmed.size() > kLongestArgument) return std::nullopt;
  // Another scheme does not end the search: an argument such as "notes:1" still goes on to the
  // file lookup, where a file of that name is accepted.
  if (auto parsed = url::parse(trimmed)) {
    const std::string_view scheme = parsed->scheme();
    if (scheme == "http" || scheme == "https" || scheme == "file") return parsed->href();
  }
  return existing_path_to_url(trimmed);
}

std::vector<std::string> collect_startup_urls(const std::vector<std::string>& args) {
  std::vector<std::string> urls;
  if (has_after_restart_flag(args)) return urls;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--profile") {
      // Steps over the folder, which exists as a rule and would otherwise be opened as a file
      // address.
      ++i;
      continue;
    }
    if (arg.rfind("--", 0) == 0) continue;
    if (auto url = command_line_arg_to_url(arg)) urls.push_back(std::move(*url));
  }
  return urls;
}

}  // namespace kv
