// The new-tab page's data: up to 12 tiles (bookmarks first, then the most visited hosts of the
// history) and the look settings, written as compact JSON text with sorted keys.
#include "main/pages/newtab_data.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/app/internal_urls.h"

namespace kv {
namespace {

constexpr std::size_t kMaxTiles = 12;
constexpr std::size_t kMaxBookmarkTiles = 8;
constexpr std::size_t kMaxHistoryCandidates = 16;

struct Candidate {
  const Visit* visit;
  std::string host;
};

nlohmann::json tile(const std::string& url, const std::string& title, const std::string& host) {
  return nlohmann::json{{"host", host}, {"title", title}, {"url", url}};
}

// The first visit met for each host, newest first, ordered by visit count and then by the last
// visit; the stable sort keeps history order for full ties.
std::vector<Candidate> history_candidates(const std::vector<Visit>& history) {
  std::vector<Candidate> candidates;
  std::unordered_set<std::string> seen;
  for (const Visit& visit : history) {
    std::string host = host_without_www(visit.url);
    if (!seen.insert(host).second) continue;
    candidates.push_back(Candidate{&visit, std::move(host)});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.visit->count != b.visit->count) return a.visit->count > b.visit->count;
    return a.visit->last > b.visit->last;
  });
  if (candidates.size() > kMaxHistoryCandidates) candidates.resize(kMaxHistoryCandidates);
  return candidates;
}

nlohmann::json build_tiles(const Store& store) {
  nlohmann::json tiles = nlohmann::json::array();
  std::unordered_set<std::string> hosts;
  for (std::size_t i = 0; i < store.bookmarks.size() && i < kMaxBookmarkTiles; ++i) {
    const Bookmark& bookmark = store.bookmarks[i];
    std::string host = host_without_www(bookmark.url);
    hosts.insert(host);
    tiles.push_back(tile(bookmark.url, bookmark.title, host));
  }
  for (const Candidate& candidate : history_candidates(store.history)) {
    if (tiles.size() >= kMaxTiles) break;
    if (!hosts.insert(candidate.host).second) continue;
    const std::string& title = candidate.visit->title.empty() ? candidate.host : candidate.visit->title;
    tiles.push_back(tile(candidate.visit->url, title, candidate.host));
  }
  return tiles;
}

std::string newtab_data_text(const Settings& settings, const Store& store) {
  const nlohmann::json data{{"accent", settings.accent},
                            {"favicons", settings.favicons},
                            {"lang", settings.ui_lang},
                            {"theme", settings.theme},
                            {"tiles", build_tiles(store)}};
  // Stored titles come from pages and may hold broken UTF-8; replace it rather than fail.
  return data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void refresh_newtab_pages(AppState& state) {
  std::string text = newtab_data_text(state.settings, state.store);
  const std::string script = "window.__korvelRefresh&&window.__korvelRefresh(" + text + ")";
  for (Tab& tab : state.tabs) {
    if (tab.view && is_newtab_url(tab.url)) tab.view->run_script(script);
  }
  state.newtab_data->set(std::move(text));
}

}  // namespace kv
