#include <string>
#include <utility>

#include "main/tabs/tabs.h"

namespace kv {
namespace {

struct WeightedLanguage {
  std::string tag;
  std::string_view q;  // empty for the first, which needs none
};

// The accept-language list for the language the settings name (the content language, else the
// interface's): that tag, its primary subtag, English. Empty when they name none.
std::vector<WeightedLanguage> named_languages(const Settings& settings) {
  const std::string& tag = !settings.content_lang.empty() ? settings.content_lang : settings.ui_lang;
  if (tag.empty()) return {};
  std::vector<WeightedLanguage> list{{tag, {}}};
  const std::string primary = tag.substr(0, tag.find('-'));
  if (primary != tag) list.push_back({primary, "0.9"});
  if (primary != "en") list.push_back({"en", "0.8"});
  return list;
}

}  // namespace

std::vector<std::string> page_languages(const Settings& settings, std::string_view locale_language) {
  std::vector<std::string> languages;
  for (WeightedLanguage& language : named_languages(settings)) languages.push_back(std::move(language.tag));
  if (languages.empty() && !locale_language.empty()) languages.emplace_back(locale_language);
  return languages;
}

std::string browser_arguments(const Settings& settings) {
  std::string args = "--disable-features=msWebOOUI,msPdfOOUI";
  const std::vector<WeightedLanguage> languages = named_languages(settings);
  for (std::size_t i = 0; i < languages.size(); ++i) {
    args += i == 0 ? " --accept-lang=" : ",";
    args += languages[i].tag;
    if (!languages[i].q.empty()) args += ";q=" + std::string(languages[i].q);
  }
  if (!settings.ui_lang.empty()) args += " --lang=" + settings.ui_lang;
  return args;
}

}  // namespace kv
