#include "lib/configuration.h"

namespace quorvane {
namespace {

AppConfiguration build_configuration() {
  WindowSettings main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Quorvane";
  main.width = 800.0;
  main.height = 600.0;
  main.visible = false;  // setup shows it unless "--hidden"

  AppConfiguration config;
  config.product_name = "Quorvane";
  config.version = "0.1.0";
  config.identifier = "com.quorvane.desktop";
  config.windows = {main};
  config.dev_url = "http://localhost:5173";
  config.frontend_dist = "../../client/dist";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.oauth_ports = {8734};
  return config;
}

}  // namespace

const AppConfiguration& app_configuration() {
  static const AppConfiguration config = build_configuration();
  return config;
}

const WindowSettings& main_window_settings() { return app_configuration().windows.front(); }

}  // namespace quorvane
