// The built-in configuration table.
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
  return config;
}

}  // namespace

const AppConfiguration& app_configuration() {
  static const AppConfiguration config = build_configuration();
  return config;
}

const WindowSettings& main_window_settings() { return app_configuration().windows.front(); }

}  // namespace quorvane
