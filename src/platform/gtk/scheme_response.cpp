/*
 * Builds a WebKit response from a status, headers and a body, then finishes the request with it.
 * The not-found answer takes the same path with a fixed response.
 */
#include "platform/gtk/scheme_response.h"

#include <strings.h>

#include <string>
#include <utility>

#include "platform/gtk/gobject_ref.h"

namespace kv::platform::gtk {

void answer_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response) {
  // Read before the move below, which leaves the source string's content unspecified.
  const gint64 length = static_cast<gint64>(response.body.size());
  // The bytes point into this heap string without copying it, so it must outlive the call; the
  // free function deletes it when the last reference to the bytes goes.
  auto* body = new std::string(std::move(response.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      body));
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto answer = GRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), length));
  // Statuses outside three digits, such as 0 or 1000, become 500.
  const int status = response.status >= 100 && response.status <= 999 ? response.status : 500;
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(status),
                                        soup_status_get_phrase(static_cast<guint>(status)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (strcasecmp(name.c_str(), "content-type") == 0) {
      // The engine takes the MIME type from here rather than from the header list.
      webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
    // Appending keeps repeated names as separate entries, where replacing would leave only the
    // last.
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void answer_not_found(WebKitURISchemeRequest* request) {
  SchemeResponse response;
  response.status = 404;
  response.headers = {{"content-type", "text/plain"}};
  response.body = "Not found";
  answer_scheme_request(request, std::move(response));
}

}  // namespace kv::platform::gtk
