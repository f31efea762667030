// What the host knows about itself, fixed at build time: the product's identity and the one
// window, from which the run step builds the platform's profile.
#pragma once

#include <string_view>
#include <vector>

namespace quorvane {

// Settings of one window; every other setting keeps the platform's default.
struct WindowSettings {
  std::string_view label;
  std::string_view url;  // an application file, served from the embedded files
  std::string_view title;
  double width = 0;
  double height = 0;
  bool visible = true;
};

// Read-only, any thread.
struct AppConfiguration {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;  // names the application-data folder
  std::vector<WindowSettings> windows;
};

const AppConfiguration& app_configuration();

// The one window's settings (label "main").
const WindowSettings& main_window_settings();

}  // namespace quorvane
