#include "platform/gtk/download_tracking.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/internal_origin.h"

namespace kv::platform::gtk {
namespace {

// What one download remembers from its start to its end; attached to the WebKitDownload, so
// it lives exactly as long as the download and outlives the view that started it if need be.
struct DownloadRecord {
  uint64_t key = 0;
  std::string url;
  std::string path;
  bool failed = false;
  std::function<std::string(const DownloadStart&)> on_starting;
  std::function<void(const DownloadEnd&)> on_finished;
};

constexpr const char* kRecordKey = "kv-download";

uint64_t next_download_key() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

std::string download_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return from_engine_url(uri ? uri : "");
}

// A bare name (or an empty answer) is placed in the Downloads folder.
std::string absolute_destination(const std::string& chosen, const char* suggested) {
  if (!chosen.empty() && chosen.front() == '/') return chosen;
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string base = folder ? folder : g_get_home_dir();
  const std::string name = !chosen.empty() ? chosen : (suggested && *suggested ? suggested : "download");
  GCharPtr leaf(g_path_get_basename(name.c_str()));
  return base + "/" + leaf.get();
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* record = static_cast<DownloadRecord*>(data);
  record->url = download_url(download);
  std::string chosen;
  if (record->on_starting) {
    chosen = record->on_starting(DownloadStart{record->key, record->url, suggested ? suggested : ""});
  }
  const std::string path = absolute_destination(chosen, suggested);
  GErrorPtr error;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, ErrorSlot(error)));
  // An existing file is never replaced. The engine's own refusal (overwrite not allowed)
  // deletes the file it refused to replace, so a taken path never reaches the engine: the
  // download fails and saves nothing.
  const bool taken = g_file_test(path.c_str(), G_FILE_TEST_EXISTS) ||
                     g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK);
  if (!uri || taken) {
    webkit_download_cancel(download);
    return TRUE;
  }
  record->path = path;
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

// The engine ends a transfer that stops before its announced length (the connection closed
// early) as a success and keeps the partial file. Without a content coding the announced
// length is the file's own, so a shortfall is a failed download.
bool cut_short(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
  if (announced == 0) return false;  // length unknown
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* coding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  if (coding && g_ascii_strcasecmp(coding, "identity") != 0) return false;  // decoded size differs
  return webkit_download_get_received_data_length(download) < announced;
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  static_cast<DownloadRecord*>(data)->failed = true;
}

void on_finished(WebKitDownload* download, gpointer data) {
  auto* record = static_cast<DownloadRecord*>(data);
  if (!record->failed && cut_short(download)) {
    record->failed = true;
    // Removed as the engine removes the file of a download that fails on its own.
    if (!record->path.empty()) unlink(record->path.c_str());
  }
  DownloadEnd end{record->key, record->url, std::nullopt, !record->failed};
  if (const char* destination = webkit_download_get_destination(download)) {
    GCharPtr path(g_filename_from_uri(destination, nullptr, nullptr));
    if (path) end.path = std::string(path.get());
  }
  if (!end.path && !record->path.empty()) end.path = record->path;
  if (record->on_finished) record->on_finished(end);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  GtkWebView* view = GtkWebView::from_engine(webkit_download_get_web_view(download));
  if (!view) return;  // not started by one of our live views: the engine's defaults apply
  auto* record = new DownloadRecord;
  record->key = next_download_key();
  record->url = download_url(download);
  record->on_starting = view->handlers().on_download_starting;
  record->on_finished = view->handlers().on_download_finished;
  g_object_set_data_full(G_OBJECT(download), kRecordKey, record,
                         [](gpointer data) { delete static_cast<DownloadRecord*>(data); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), record);
  g_signal_connect(download, "failed", G_CALLBACK(&on_failed), record);
  g_signal_connect(download, "finished", G_CALLBACK(&on_finished), record);
}

}  // namespace

void connect_download_tracking(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), nullptr);
}

}  // namespace kv::platform::gtk
