// The still picture of the active tab that the UI page shows in the tab's place while it draws
// a menu or a list over the content. Lives on the event-loop thread; the capture completes
// there too and reports only by posting SnapshotCaptured.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/crypto/base64.h"
#include "main/tabs/find_and_snapshot.h"
#include "main/tabs/layout.h"
#include "main/ui/ui_channel.h"

namespace kv {

namespace {

constexpr std::string_view kJpegDataUrlPrefix = "data:image/jpeg;base64,";

// A picture this large cannot be a visible area's; the capture is treated as failed.
constexpr uint64_t kMaxSnapshotBytes = uint64_t{1} << 32;

}  // namespace

std::string snapshot_data_url(std::span<const uint8_t> jpeg) {
  std::string url(kJpegDataUrlPrefix);
  url += base64_encode(jpeg);
  return url;
}

double snapshot_width(const AppState& state) {
  const double width = window_area(state).width;
  return state.overlay == OverlayMode::Drawer ? std::max(width - kPanelWidth, 0.0) : width;
}

void snapshot_capture_completed(const EventProxy& proxy, uint64_t seq,
                                Result<std::vector<uint8_t>> jpeg) {
  std::optional<std::vector<uint8_t>> image;
  // An empty picture would only draw as a broken image; the page shows none instead.
  if (jpeg.ok() && !jpeg->empty() && jpeg->size() < kMaxSnapshotBytes) {
    image = std::move(jpeg).value();
  }
  // After the loop has ended the event comes back and is dropped with the picture.
  (void)proxy.post(SnapshotCaptured{std::move(image), seq});
}

void tab_capture_snapshot(Tab& tab, const EventProxy& proxy, uint64_t seq) {
  // The engine calls back once, with an error when the view goes away first, so the request
  // always ends in its one event.
  tab.view->snapshot_jpeg([proxy, seq](Result<std::vector<uint8_t>> jpeg) {
    snapshot_capture_completed(proxy, seq, std::move(jpeg));
  });
}

void post_snapshot_event(const EventProxy& proxy, uint64_t seq) {
  (void)proxy.post(SnapshotCaptured{std::nullopt, seq});
}

void handle_snapshot_captured(AppState& state, SnapshotCaptured event) {
  // A newer request, or an overlay command since, makes this picture stale.
  if (state.pending_snapshot != event.seq) return;
  state.pending_snapshot.reset();
  const std::string src = event.jpeg ? snapshot_data_url(*event.jpeg) : std::string();
  // The page has the picture in place before the tab is hidden, so nothing flickers.
  send_to_ui(state, ui_snapshot_message(src, snapshot_width(state)));
  state.overlay = OverlayMode::Full;
  layout_web_views(state);
}

}  // namespace kv
