// The GTK window with its WebKit view: the page bridge, link clicks, crashes and window events.
#include "platform/linux/web_window.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/call_text.h"
#include "base/json_text.h"
#include "base/report_failure.h"
#include "platform/linux/app_scheme.h"
#include "platform/linux/context_menu.h"
#include "platform/linux/navigation_policy.h"

namespace quorvane::platform::linux_backend {

namespace {

// Sets the icon from PNG images; an image that does not decode is logged and left out.
void set_window_icons(GtkWindow* window, const std::vector<std::string>& pngs) {
  GList* list = nullptr;
  for (const std::string& png : pngs) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    GError* raw_error = nullptr;
    const bool read =
        loader &&
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                                png.size(), &raw_error) &&
        gdk_pixbuf_loader_close(loader.get(), &raw_error);
    GErrorPtr error(raw_error);
    GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (pixbuf == nullptr) {
      std::fprintf(stderr, "warning: an icon image could not be read: %s\n",
                   error ? error->message : "no image");
      continue;
    }
    list = g_list_append(list, g_object_ref(pixbuf));
  }
  if (list != nullptr) gtk_window_set_icon_list(window, list);
  g_list_free_full(list, g_object_unref);
}

using nlohmann::json;

constexpr const char* kMessageHandler = "quorvane";
// The link-click script's own script world and message handler: page scripts live in the
// default world and cannot reach either.
constexpr const char* kLinkWorld = "quorvane-links";
constexpr const char* kLinkHandler = "quorvaneLinks";

// Marks the page as hosted before any of its scripts runs and gives it `invoke`, the one road to
// the host: it prefixes each call with this process's secret, which only the top frame's script
// holds. Every frame can post to the message handler, so a call without the secret comes from a
// frame the app never makes (a sandboxed or inner frame) and is refused. The page's host module
// installs the event dispatcher on the marker.
std::string host_marker_script(const std::string& secret) {
  return "(function () {"
         "  var handler = window.webkit.messageHandlers.quorvane;"
         "  var secret = " +
         json(secret).dump() +
         ";"
         "  window.__QUORVANE_HOST__ = {"
         "    invoke: function (text) { return handler.postMessage(secret + String(text)); }"
         "  };"
         "})();";
}

// A fresh secret per process from the system's random source.
std::string random_secret() {
  std::array<unsigned char, 16> bytes{};
  if (FILE* random = std::fopen("/dev/urandom", "rb")) {
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), random);
    std::fclose(random);
    if (read != bytes.size()) std::abort();
  } else {
    std::abort();  // no secret, no bridge: better no program than an open one
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

std::string dump(const json& value) {
  // Invalid UTF-8 in a text must not abort the reply.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

const char* const kLinkClickScript = R"JS((function () {
  var protocols = ['http:', 'https:', 'mailto:', 'tel:'];
  var handler = window.webkit.messageHandlers.quorvaneLinks;
  // On the window in the bubbling phase: runs after the page's own handlers.
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    var start = event.target;
    if (!start || typeof start.closest !== 'function') start = start && start.parentElement;
    var link = start && start.closest ? start.closest('a[href]') : null;
    if (!link || typeof link.href !== 'string') return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(link.href, document.baseURI); } catch (e) { return; }
    if (protocols.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    // A user's own click (a script's click() is not trusted) on a link the page lists as
    // user-written (comments): the host then lets any web address through.
    var userLink = event.isTrusted && link.closest('[data-user-links]') !== null;
    handler.postMessage(JSON.stringify({ url: url.href, userLink: userLink })).catch(function () {});
  });
})();)JS";

std::unique_ptr<GtkWebWindow> GtkWebWindow::create(WebWindowOptions options) {
  std::unique_ptr<GtkWebWindow> window(new GtkWebWindow(std::move(options)));
  window->build();
  return window;
}

void GtkWebWindow::build() {
  const std::string data_dir = (options_.website_data_dir / "data").string();
  const std::string cache_dir = (options_.website_data_dir / "cache").string();
  GObjectPtr<WebKitWebsiteDataManager> data(
      options_.website_data_dir.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
                WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.c_str(),
                "base-cache-directory", cache_dir.c_str(), nullptr)));
  context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));

  webkit_web_context_register_uri_scheme(context_.get(), kScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  // Secure so the page gets crypto.subtle; CORS-enabled so it may fetch its own files.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_.reset(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(),
                                                                         kMessageHandler, nullptr);
  g_signal_connect(content_.get(), "script-message-with-reply-received::quorvane",
                   G_CALLBACK(on_message), this);
  secret_ = random_secret();
  add_init_script(host_marker_script(secret_));
  if (options_.link_clicks) {
    g_signal_connect(content_.get(), "script-message-with-reply-received::quorvaneLinks",
                     G_CALLBACK(on_link_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_.get(), kLinkHandler, kLinkWorld);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        kLinkClickScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kLinkWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content_.get(),
      "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  // Nothing is ever saved to the user's folders behind their back, whatever starts it.
  g_signal_connect(context_.get(), "download-started", G_CALLBACK(on_download_started), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options_.profile.title.c_str());
  set_window_icons(GTK_WINDOW(window_), options_.icons);
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<gint>(options_.profile.width),
                              static_cast<gint>(options_.profile.height));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));  // the window itself stays hidden until shown
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  if (options_.profile.visible) gtk_widget_show(window_);
}

GtkWebWindow::~GtkWebWindow() {
  g_cancellable_cancel(cancellable_.get());
  if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void GtkWebWindow::show() {
  if (window_ == nullptr) return;
  // Asked for the window (a second launch, the tray) while a crash loop left its page dead: the
  // user wants the app back, and a later crash is counted again.
  if (showing_crash_page_ && !app_file_.empty()) load(app_file_);
  gtk_widget_show(window_);
}

void GtkWebWindow::unminimize() {
  if (window_ != nullptr) gtk_window_deiconify(GTK_WINDOW(window_));
}

void GtkWebWindow::set_focus() {
  if (window_ != nullptr) gtk_window_present(GTK_WINDOW(window_));
}

void GtkWebWindow::hide() {
  if (window_ != nullptr) gtk_widget_hide(window_);
}

bool GtkWebWindow::is_visible() const {
  return window_ != nullptr && gtk_widget_get_visible(window_);
}

void GtkWebWindow::add_init_script(std::string source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), script);
  webkit_user_script_unref(script);
}

void GtkWebWindow::emit(std::string_view event, const nlohmann::json& payload) {
  if (view_ == nullptr || window_ == nullptr) return;
  // Built by JSON serialisation only: no text of the event reaches the script unquoted.
  const std::string script =
      "window.__QUORVANE_HOST__&&window.__QUORVANE_HOST__.dispatch&&"
      "window.__QUORVANE_HOST__.dispatch(" +
      dump(json(std::string(event))) + "," + dump(payload) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWebWindow::load(std::string_view file) {
  app_file_ = file;
  showing_crash_page_ = false;
  const std::string uri = std::string(kAppPrefix) + std::string(file);
  webkit_web_view_load_uri(view_, uri.c_str());
}

bool GtkWebWindow::top_is_app_page() const {
  // The view never leaves the app origin (decide-policy), so its address is the calling page's.
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr && starts_with(uri, kAppPrefix);
}

std::string GtkWebWindow::handle_message(const std::string& message_text) {
  if (!starts_with(message_text, secret_)) {
    return reply_json(
        fail(ErrorCode::refused, "host call refused: it does not come from the program's page"));
  }
  const std::string_view text = std::string_view(message_text).substr(secret_.size());
  if (json_nesting_depth(text, kMaxRequestNesting) > kMaxRequestNesting) {
    return reply_json(fail(ErrorCode::argument, nesting_refusal()));
  }
  if (std::optional<BatchCall> batch = read_batch_call(text)) {
    CallOrigin origin;
    origin.window_label = options_.profile.label;
    origin.local = top_is_app_page();
    return reply_json(call_handler_
                          ? call_handler_(origin, "write_atomic", Payload(std::move(batch->batch)))
                          : fail(ErrorCode::not_found, "Command write_atomic not found"));
  }
  std::optional<ParsedCall> parsed = parse_call_text(text);
  if (!parsed || !parsed->value.is_object() || !parsed->value.contains("cmd") ||
      !parsed->value["cmd"].is_string()) {
    return reply_json(fail(ErrorCode::argument, "malformed host call"));
  }
  if (std::optional<std::string> twice = repeated_call_key(*parsed)) {
    return reply_json(fail(ErrorCode::argument, "malformed host call: " + duplicate_field(*twice)));
  }
  json& message = parsed->value;
  const std::string command = message["cmd"].get<std::string>();
  json args = message.contains("args") ? std::move(message["args"]) : json();

  CallOrigin origin;
  origin.window_label = options_.profile.label;
  origin.local = top_is_app_page();
  origin.repeated_keys = repeated_argument_keys(*parsed);

  return reply_json(call_handler_
                        ? call_handler_(origin, command, Payload(std::move(args)))
                        : fail(ErrorCode::not_found, "Command " + command + " not found"));
}

void GtkWebWindow::handle_link_click(const std::string& text) {
  // {"url": text, "userLink": boolean} from the link-click script's world; nothing else may be
  // asked through it.
  const json message = json::parse(repair_json_text(text), nullptr, false);
  if (!message.is_object() || !message.contains("url") || !message["url"].is_string()) return;
  json args{{"url", message["url"]}};
  if (message.value("userLink", false) == true) args["via"] = "user-link-click";
  CallOrigin origin;
  origin.window_label = options_.profile.label;
  origin.local = top_is_app_page();
  origin.link_click = true;
  if (!call_handler_) return;
  const Answer answer = call_handler_(origin, "plugin:opener|open_url", Payload(std::move(args)));
  if (!answer) {
    std::fprintf(stderr, "warning: a clicked link was not opened: %s\n", answer.error().c_str());
  }
}

gboolean GtkWebWindow::on_link_message(WebKitUserContentManager*, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (jsc_value_is_string(value)) {
    GCharPtr raw(jsc_value_to_string(value));
    try {
      window->handle_link_click(raw ? raw.get() : "");
    } catch (...) {
      // Nothing may unwind through WebKit's C callback; a click that failed opens nothing.
      report_failure("a clicked link was not handled");
    }
  }
  // The script waits for nothing; the answer only ends its call.
  GObjectPtr<JSCValue> done(jsc_value_new_null(jsc_value_get_context(value)));
  webkit_script_message_reply_return_value(reply, done.get());
  return TRUE;
}

gboolean GtkWebWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  std::string text;
  if (jsc_value_is_string(value)) {
    GCharPtr raw(jsc_value_to_string(value));
    text = raw ? raw.get() : "";
  }
  // Nothing may unwind through WebKit's C callback.
  std::string answer;
  const auto began = std::chrono::steady_clock::now();
  try {
    answer = window->handle_message(text);
  } catch (...) {
    report_failure("a host call failed");
    answer = reply_json(fail("host call failed"));
  }
  // The host's own time for the call, beside its answer: the page sizes its reads by it, as the
  // time it sees also holds the wait behind the calls before this one.
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  answer.pop_back();
  answer += ",\"ms\":";
  append_json_double(answer, ms);
  answer += '}';
  // Every answer is valid UTF-8 (its texts are repaired). Read from bytes, an all-ASCII answer
  // (most are) becomes a one-byte string at once, where a C string is first widened to UTF-16:
  // about 40 ms on the main thread for the briefing's 6 MB at 10,000 tasks.
  GBytes* bytes = g_bytes_new_static(answer.data(), answer.size());
  GObjectPtr<JSCValue> reply_value(
      jsc_value_new_string_from_bytes(jsc_value_get_context(value), bytes));
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, reply_value.get());
  return TRUE;
}

void GtkWebWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  serve_app_request(request, window->options_.assets, window->options_.content_security_policy);
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer) {
  return decide_app_policy(decision, type);
}

gboolean GtkWebWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                       WebKitHitTestResult*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  keep_editing_entries(menu, window->menu_labels_);
  // The menu WebKit builds from these entries is a GTK widget of its own that follows GTK's
  // direction, not the page's: it is set before the menu is laid out. The window shows nothing
  // else of GTK's that reads it.
  gtk_widget_set_default_direction(window->page_right_to_left_ ? GTK_TEXT_DIR_RTL
                                                               : GTK_TEXT_DIR_LTR);
  // No entry left: no menu at all rather than an empty one.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

void GtkWebWindow::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  std::fprintf(stderr, "warning: a download was refused: %s\n",
               webkit_uri_request_get_uri(webkit_download_get_request(download)));
  webkit_download_cancel(download);
}

void GtkWebWindow::on_web_process_terminated(WebKitWebView* view,
                                             WebKitWebProcessTerminationReason reason,
                                             gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  // A crashed page would leave a hidden window dead until the next start; one that keeps
  // crashing gets a plain page saying why instead of a reload loop.
  if (window->crashes_.reload_after_crash(CrashLoopGuard::Clock::now())) {
    webkit_web_view_reload(view);
    return;
  }
  const PageEnd end = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageEnd::kOutOfMemory
                      : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? PageEnd::kEnded
                                                                         : PageEnd::kCrashed;
  const std::string html = crash_page_html(window->page_language_, end);
  webkit_web_view_load_alternate_html(view, html.c_str(), std::string(kCrashPageUri).c_str(),
                                      nullptr);
}

void GtkWebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    window->showing_crash_page_ = uri != nullptr && uri == kCrashPageUri;
  }
  // The crash page's language is its own, never the app's.
  if (event != WEBKIT_LOAD_FINISHED || window->showing_crash_page_) return;
  // The page sets its language before it renders; kept for the crash page, which the page's
  // own translations cannot reach once its process is gone.
  constexpr std::string_view kRead = "document.documentElement.lang";
  webkit_web_view_evaluate_javascript(view, kRead.data(), static_cast<gssize>(kRead.size()),
                                      nullptr, nullptr, window->cancellable_.get(),
                                      on_language_read, self);
  window->read_page_direction();
}

void GtkWebWindow::set_context_menu_labels(ContextMenuLabels labels) {
  menu_labels_ = std::move(labels);
  read_page_direction();
}

void GtkWebWindow::read_page_direction() {
  if (view_ == nullptr) return;
  constexpr std::string_view kRead = "getComputedStyle(document.documentElement).direction";
  webkit_web_view_evaluate_javascript(view_, kRead.data(), static_cast<gssize>(kRead.size()),
                                      nullptr, nullptr, cancellable_.get(), on_direction_read,
                                      this);
}

namespace {

// The text a script evaluated to, or null when it failed, was cancelled (the window is gone, and
// whatever the callback was handed with it) or gave no text.
GCharPtr evaluated_text(GObject* view, GAsyncResult* result) {
  GError* raw_error = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  GErrorPtr error(raw_error);
  if (error || !value || !jsc_value_is_string(value.get())) return GCharPtr(nullptr);
  return GCharPtr(jsc_value_to_string(value.get()));
}

}  // namespace

void GtkWebWindow::on_direction_read(GObject* view, GAsyncResult* result, gpointer self) {
  GCharPtr text = evaluated_text(view, result);
  if (!text) return;
  static_cast<GtkWebWindow*>(self)->page_right_to_left_ = std::string_view(text.get()) == "rtl";
}

void GtkWebWindow::on_language_read(GObject* view, GAsyncResult* result, gpointer self) {
  GCharPtr text = evaluated_text(view, result);
  if (!text) return;
  static_cast<GtkWebWindow*>(self)->page_language_ = text.get();
}

gboolean GtkWebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  WindowEvent event;
  event.kind = WindowEvent::Kind::kCloseRequested;
  if (window->event_handler_) window->event_handler_(event);
  return event.prevent_close ? TRUE : FALSE;
}

void GtkWebWindow::on_active(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  WindowEvent event;
  event.kind = WindowEvent::Kind::kFocusChanged;
  event.focused = gtk_window_is_active(GTK_WINDOW(window->window_)) != FALSE;
  if (window->event_handler_) window->event_handler_(event);
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  window->window_ = nullptr;
  window->view_ = nullptr;
  if (window->destroyed_handler_) window->destroyed_handler_();
}

void GtkWebWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                         gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, window->options_.application_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(window->options_.application_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major),
                                      static_cast<guint64>(minor), static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkWebWindow::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  // The session drives the one main view; it never gets a window of its own.
  return static_cast<GtkWebWindow*>(self)->view_;
}

}  // namespace quorvane::platform::linux_backend
