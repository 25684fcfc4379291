/*
 * Builds the prompt texts from the JSON catalogs embedded in the program. The candidate languages
 * are reduced to their base and tried in order until one has a readable catalog, and each text is
 * then looked up there with English behind it. Catalogs are parsed anew on every call, so nothing
 * is shared between requests.
 */
#include "main/passkeys/passkey_prompt_texts.h"

#include <string>

#include "base/json/strict_reader.h"
#include "main/tabs/tabs.h"
#include "pages/embedded_assets.h"

namespace kv {
namespace {

// A missing asset and one that fails to parse both give nothing, which sends the caller on to its
// next language.
std::optional<json::Value> catalog(std::string_view lang) {
  const auto asset = pages::find_embedded_asset("i18n/" + std::string(lang) + ".json");
  if (!asset) return std::nullopt;
  Result<json::Value> read = json::parse_strict(asset->bytes);
  if (!read) return std::nullopt;
  return std::move(read.value());
}

// The catalog's text for `key` with every "{site}" replaced; English when the catalog lacks it.
std::string text(const std::optional<json::Value>& chosen, const std::optional<json::Value>& english,
                 std::string_view key, std::string_view site) {
  const json::Value* found = chosen ? chosen->find(key) : nullptr;
  // A value that is not a string counts as missing. If English has no string either, the text is
  // empty.
  if (!found || !found->as_string()) found = english ? english->find(key) : nullptr;
  std::string out = found && found->as_string() ? *found->as_string() : std::string();
  constexpr std::string_view kSite = "{site}";
  // The search resumes after the inserted site, so a site that itself contains the placeholder
  // cannot loop for ever. In "Use {site}" with "a.example", the match is at 4 and the next search
  // starts at 13.
  for (std::size_t at = out.find(kSite); at != std::string::npos; at = out.find(kSite, at + site.size())) {
    out.replace(at, kSite.size(), site);
  }
  return out;
}

// A language's base in lower case, as the pages compare it ("pt-BR" and "pt_BR" read "pt").
std::string base_language(std::string_view language) {
  // Without a separator, find_first_of gives npos and the whole string is kept; "-BR" gives an
  // empty base, which passkey_prompt_texts skips.
  std::string base(language.substr(0, language.find_first_of("-_")));
  for (char& c : base) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return base;
}

}  // namespace

std::vector<std::string> interface_language_choices(const Settings& settings, std::string_view locale_language) {
  std::vector<std::string> languages{settings.ui_lang};
  for (std::string& language : page_languages(settings, locale_language)) languages.push_back(std::move(language));
  return languages;
}

platform::WebAuthnPromptTexts passkey_prompt_texts(const std::vector<std::string>& languages,
                                                   std::string_view site) {
  const std::optional<json::Value> english = catalog("en");
  std::optional<json::Value> chosen;
  for (const std::string& language : languages) {
    const std::string wanted = base_language(language);
    if (wanted.empty()) continue;
    // When the English catalog could not be read, "en" leaves this empty too and the loop tries
    // the next language.
    chosen = wanted == "en" ? english : catalog(wanted);
    if (chosen) break;
  }
  if (!chosen) chosen = english;
  platform::WebAuthnPromptTexts texts;
  texts.title = text(chosen, english, "passkey.title", site);
  texts.insert = text(chosen, english, "passkey.insert", site);
  texts.touch = text(chosen, english, "passkey.touch", site);
  texts.pin = text(chosen, english, "passkey.pin", site);
  texts.pin_again = text(chosen, english, "passkey.pinAgain", site);
  texts.account = text(chosen, english, "passkey.account", site);
  texts.cancel = text(chosen, english, "passkey.cancel", site);
  texts.ok = text(chosen, english, "passkey.ok", site);
  return texts;
}

}  // namespace kv
