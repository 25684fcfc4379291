/*
 * Assembles the search address by appending parameters in a fixed order, turning each setting into
 * the form the service takes. Query and region are percent-encoded, and the safe-search level is
 * mapped to one of three fixed values. Theme and language are optional and add nothing when the
 * setting names no known theme or is empty.
 */
#include "omnibox/search_address.h"

#include <array>
#include <utility>

#include "base/text/unicode_text.h"

namespace kv {

namespace {

// Any level other than "off" and "strict", an empty one included, gets the middle value "-1".
std::string_view safe_search_value(std::string_view level) {
  if (level == "off") return "-2";
  if (level == "strict") return "1";
  return "-1";
}

// The country paired with a bare language code; the service expects "language_COUNTRY".
std::string_view country_for_language(std::string_view lowered) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kCountries{{
      {"en", "US"}, {"fr", "FR"}, {"es", "ES"}, {"de", "DE"}, {"it", "IT"},
      {"pt", "PT"}, {"nl", "NL"}, {"pl", "PL"}, {"tr", "TR"}, {"ru", "RU"},
      {"uk", "UA"}, {"ja", "JP"}, {"zh", "CN"}, {"ko", "KR"}, {"ar", "SA"},
  }};
  for (const auto& [language, country] : kCountries) {
    if (language == lowered) return country;
  }
  // Fallback for languages outside the table: "sv" ends up as "sv_US".
  return "US";
}

// "pt-BR" -> "pt_BR", "zh-Hant-TW" -> "zh_HANT", "uk" -> "uk_UA".
std::string language_parameter(std::string_view ui_lang) {
  const size_t dash = ui_lang.find('-');
  if (dash == std::string_view::npos) {
    const std::string language = text::to_lower(ui_lang);
    return language + "_" + std::string(country_for_language(language));
  }
  const std::string_view rest = ui_lang.substr(dash + 1);
  // Only the part between the first and second dash is kept; later subtags are dropped.
  const std::string_view country = rest.substr(0, rest.find('-'));
  return text::to_lower(ui_lang.substr(0, dash)) + "_" + text::to_upper(country);
}

}  // namespace

std::string percent_encode_query_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Works on bytes, so a multi-byte character yields one escape per byte: "é" becomes "%C3%A9".
  // The unsigned type keeps c >> 4 within 0-15 for bytes above 0x7F; a negative char would index
  // outside kHex.
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string search_url_for_query(std::string_view query, const Settings& settings,
                                 std::string_view search_origin) {
  std::string url(search_origin);
  url += "/?q=";
  url += percent_encode_query_component(text::trim_white_space(query));
  url += "&kl=";
  url += percent_encode_query_component(settings.region);
  url += "&kp=";
  url += safe_search_value(settings.safe_search);
  url += "&ia=web";
  // Any other theme value sends no "kae" at all.
  if (settings.theme == "light") {
    url += "&kae=-1";
  } else if (settings.theme == "dark") {
    url += "&kae=d";
  }
  if (!settings.ui_lang.empty()) {
    url += "&kad=";
    url += language_parameter(settings.ui_lang);
  }
  return url;
}

}  // namespace kv
