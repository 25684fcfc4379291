#include "main/passkeys/passkey_prompt_texts.h"

#include <string>

#include "base/json/strict_reader.h"
#include "pages/embedded_assets.h"

namespace kv {
namespace {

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
  if (!found || !found->as_string()) found = english ? english->find(key) : nullptr;
  std::string out = found && found->as_string() ? *found->as_string() : std::string();
  constexpr std::string_view kSite = "{site}";
  for (std::size_t at = out.find(kSite); at != std::string::npos; at = out.find(kSite, at + site.size())) {
    out.replace(at, kSite.size(), site);
  }
  return out;
}

}  // namespace

platform::WebAuthnPromptTexts passkey_prompt_texts(std::string_view ui_lang, std::string_view site) {
  // The catalog of the language's base, as the pages choose it ("pt-BR" reads "pt").
  std::string base(ui_lang.substr(0, ui_lang.find_first_of("-_")));
  for (char& c : base) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::optional<json::Value> english = catalog("en");
  const std::optional<json::Value> chosen = base == "en" || base.empty() ? english : catalog(base);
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
