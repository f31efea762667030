#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvane {

// Settings of one window; unlisted settings keep the platform's defaults.
struct WindowSettings {
  std::string_view label;
  std::string_view url;  // an application file, served from the embedded files
  std::string_view title;
  double width = 0;
  double height = 0;
  bool visible = true;
  bool create = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
};

// What the host knows about itself, fixed at build time. Read-only, any thread.
struct AppConfiguration {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;  // names the application-data folder
  std::vector<WindowSettings> windows;
  std::string_view dev_url;        // development builds only
  std::string_view frontend_dist;  // the user interface build, relative to src/
  std::vector<std::string_view> bundle_icons;
  std::vector<std::uint16_t> oauth_ports;                   // the page passes the same ports itself
  std::optional<std::string_view> content_security_policy;  // none is set
};

const AppConfiguration& app_configuration();

// The one window's settings (label "main").
const WindowSettings& main_window_settings();

}  // namespace quorvane
