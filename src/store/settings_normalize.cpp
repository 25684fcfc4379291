// The normaliser: each member is brought into its allowed set on its own, so a bad value never
// costs the user another member's choice.
#include <algorithm>
#include <array>
#include <string_view>

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"
#include "store/settings.h"

namespace kv {
namespace {

constexpr std::array<std::string_view, 3> kThemes = {"system", "light", "dark"};
constexpr std::array<std::string_view, 3> kSafeSearchLevels = {"off", "moderate", "strict"};
constexpr std::array<std::string_view, 7> kAccents = {"rose",   "cyan",   "korvel", "amber",
                                                      "indigo", "violet", "emerald"};
constexpr std::size_t kCodeMaxBytes = 16;

template <std::size_t N>
void keep_if_listed(std::string& value, const std::array<std::string_view, N>& allowed, std::string_view fallback) {
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) value = fallback;
}

// A language or region code: 1 to 16 ASCII letters, digits, hyphens or underscores.
bool is_code(std::string_view text) {
  if (text.empty() || text.size() > kCodeMaxBytes) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

void normalize_homepage(std::string& homepage) {
  std::string_view trimmed = text::trim_white_space(homepage);
  std::string_view cut = text::first_chars(trimmed, kHomepageMaxChars);
  // The cut can expose white space at the new end; trimming it again keeps the rule idempotent.
  homepage = std::string(text::trim_white_space_end(cut));
}

}  // namespace

void normalize_settings(Settings& settings) {
  keep_if_listed(settings.theme, kThemes, "dark");
  keep_if_listed(settings.safe_search, kSafeSearchLevels, "moderate");
  keep_if_listed(settings.accent, kAccents, "korvel");
  if (!is_code(settings.region)) settings.region = "wt-wt";
  if (!is_code(settings.ui_lang)) settings.ui_lang.clear();
  if (!is_code(settings.content_lang)) settings.content_lang.clear();
  // Written so that NaN fails the test too.
  if (!(settings.default_zoom >= 0.5 && settings.default_zoom <= 3.0)) settings.default_zoom = 1.0;
  normalize_homepage(settings.homepage);
}

}  // namespace kv
