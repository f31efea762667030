// The baseline: a GtkWindow with one WebKitWebView loading a page of a given size from memory
// through a custom scheme; it prints its figures once the page's script has run.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "process_tree.h"

namespace {

// Serves two in-memory strings over the "bench" scheme: the page, which pulls in /app.js, and the
// script, which changes the page and posts a message. That message reaches on_message, which
// prints the memory line and ends the process. Both strings, the scheme and the message handler
// must be in place before main loads the address.
std::string page;    // the HTML
std::string script;  // the module script, padded to the size asked for

void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  const std::string& body = path == "/app.js" ? script : page;
  // The stream borrows the bytes and gets no function to free them, so `page` and `script` must
  // stay alive and unchanged once loading starts; as globals they outlast every request.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_content_type(response,
                                              path == "/app.js" ? "text/javascript" : "text/html");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  // Measured while the web processes are still running, since peak_memory finds them through
  // /proc.
  std::fputs(ready_line(peak_memory()).c_str(), stdout);
  // _Exit doesn't flush stdio, so without this the line could be lost in the buffer when stdout is
  // a pipe.
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const long script_bytes = argc > 1 ? std::atol(argv[1]) : 200000;
  gtk_init(&argc, &argv);
  page =
      "<!doctype html><html><head><script type=\"module\" src=\"/app.js\"></script></head>"
      "<body><div id=\"root\"></div></body></html>";
  script =
      "document.getElementById('root').textContent = 'ready';"
      "window.webkit.messageHandlers.bench.postMessage('ready');\n//";
  // The script ends by opening a line comment, so the padding is never run. The floor of 200 keeps
  // a small size, or text that atol reads as 0, from cutting the statements short.
  script.resize(static_cast<std::size_t>(std::max<long>(script_bytes, 200)), 'x');

  const char* data_home = g_getenv("XDG_DATA_HOME");
  std::string base = std::string(data_home ? data_home : "/tmp") + "/bare-webview";
  auto* data = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", (base + "/data").c_str(),
      "base-cache-directory", (base + "/cache").c_str(), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "bench");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The name must match both the script's messageHandlers.bench and the "::bench" detail of the
  // signal below, or the message never arrives.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message),
                   nullptr);
  // The context and the content manager can only be given at construction, hence g_object_new.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_main();
  return 0;
}
