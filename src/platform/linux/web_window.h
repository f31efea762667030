// The main window on GTK with its WebKitGTK view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/app.h"
#include "platform/linux/app_scheme.h"
#include "platform/linux/context_menu.h"
#include "platform/linux/crash_loop.h"
#include "platform/linux/gobject.h"
#include "platform/main_window.h"
#include "platform/web_view.h"

namespace quorvane::platform::linux_backend {

struct WebWindowOptions {
  WindowProfile profile;
  // Web storage, caches and cookies live under this folder, so they survive restarts; empty: they
  // are kept in memory only.
  std::filesystem::path website_data_dir;
  AssetSource assets;
  // The view answers a WebDriver session (created as controlled by automation).
  bool automation = false;
  // PNG images of the window's icon, at several sizes.
  std::vector<std::string> icons;
  std::string application_name;
  std::string application_version;
  // The top frame turns new-window link clicks into open_url calls, from a script world of its own.
  bool link_clicks = false;
  // Sent as the Content-Security-Policy header with every app page; empty: none.
  std::string content_security_policy;
};

// The main window: a GtkWindow holding one WebKitWebView that shows the application's own pages
// from quorvane://localhost/. Created hidden. Main thread only.
class GtkWebWindow final : public MainWindow, public WebView, public WebBridge {
 public:
  static std::unique_ptr<GtkWebWindow> create(WebWindowOptions options);
  ~GtkWebWindow() override;
  GtkWebWindow(const GtkWebWindow&) = delete;
  GtkWebWindow& operator=(const GtkWebWindow&) = delete;

  // MainWindow
  const std::string& label() const override { return options_.profile.label; }
  // Also loads the app's page again when the crash page stands in its place.
  void show() override;
  void unminimize() override;
  void set_focus() override;
  void hide() override;
  bool is_visible() const override;
  // Also reads the page's direction again: the page gives its texts anew when its language
  // changes.
  void set_context_menu_labels(ContextMenuLabels labels) override;

  // WebView
  void add_init_script(std::string source) override;

  // WebBridge
  void set_call_handler(CallHandler handler) override { call_handler_ = std::move(handler); }
  void emit(std::string_view event, const nlohmann::json& payload) override;

  // Loads an application file ("index.html") of the app origin.
  void load(std::string_view file);
  void set_event_handler(std::function<void(WindowEvent&)> handler) {
    event_handler_ = std::move(handler);
  }
  // Called once when the window has been destroyed (closed for good).
  void set_destroyed_handler(std::function<void()> handler) {
    destroyed_handler_ = std::move(handler);
  }
  WebKitWebView* web_view() const { return view_; }

  // The reply text for one page message; public for the signal trampoline.
  std::string handle_message(const std::string& message_text);
  // One message of the link-click script's world.
  void handle_link_click(const std::string& text);

 private:
  explicit GtkWebWindow(WebWindowOptions options) : options_(std::move(options)) {}
  void build();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_active(GObject*, GParamSpec*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                             gpointer self);
  static gboolean on_link_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                  gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);
  static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer self);
  static void on_language_read(GObject* view, GAsyncResult* result, gpointer self);
  static void on_direction_read(GObject* view, GAsyncResult* result, gpointer self);
  void read_page_direction();
  bool top_is_app_page() const;
  static void on_scheme_request(WebKitURISchemeRequest*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  WebWindowOptions options_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  GtkWidget* window_ = nullptr;  // owned by GTK; null once destroyed
  WebKitWebView* view_ = nullptr;
  CallHandler call_handler_;
  std::string secret_;                // prefixes every call of the top frame's page
  std::string page_language_ = "en";  // the page's last language, for the crash page
  std::string app_file_;              // the file load() was given, loaded again after a crash
  bool showing_crash_page_ = false;
  ContextMenuLabels menu_labels_;    // the page's texts; until it gives them, WebKit's own
  bool page_right_to_left_ = false;  // the page's direction, for its context menu
  GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
  std::function<void(WindowEvent&)> event_handler_;
  std::function<void()> destroyed_handler_;
  CrashLoopGuard crashes_;
};

// Sends a user's click on a new-window link (or with Ctrl or Shift) for http, https, mailto and
// tel to the link handler; runs in its own script world, so only a real click is reported.
extern const char* const kLinkClickScript;

}  // namespace quorvane::platform::linux_backend
