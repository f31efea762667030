// Serving the app origin's files: the asset table's answer, its type and, for a page, its policy.
#include "platform/linux/app_scheme.h"

#include <utility>

#include "platform/linux/gobject.h"

namespace quorvane::platform::linux_backend {

namespace {

GQuark asset_error_quark() { return g_quark_from_static_string("quorvane-asset-error"); }

}  // namespace

bool is_app_address(std::string_view uri) {
  return uri.starts_with(kAppPrefix) || uri == "quorvane://localhost";
}

void serve_app_request(WebKitURISchemeRequest* request, const AssetSource& assets,
                       const std::string& policy) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string request_path = path != nullptr && path[0] != '\0' ? path : "/";
  // The null check must precede building the string_view, and calling an empty `assets` would
  // throw std::bad_function_call. Both cases, like an address outside the prefix, become a
  // not_found failure.
  Result<ServedAsset> served =
      (uri != nullptr && std::string_view(uri).starts_with(kAppPrefix) && assets)
          ? assets(request_path)
          : fail(ErrorCode::not_found, "asset not found: " + request_path);
  if (!served) {
    GErrorPtr error(g_error_new_literal(asset_error_quark(), 404, served.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  ServedAsset& asset = served.value();
  // GBytes borrows this string's buffer instead of copying it, so the string lives on the heap
  // until the free function deletes it with the last reference, possibly after this function has
  // returned.
  auto* bytes_copy = new std::string(std::move(asset.bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      bytes_copy->data(), bytes_copy->size(),
      [](gpointer data) { delete static_cast<std::string*>(data); }, bytes_copy);
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference, so the bytes outlive this one.
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), asset.mime_type.c_str());
  // Matching only the start gives the policy also to a type with parameters, such as "text/html;
  // charset=utf-8".
  if (!policy.empty() && asset.mime_type.starts_with("text/html")) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace quorvane::platform::linux_backend
