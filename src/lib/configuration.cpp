// The built-in configuration table.
#include "lib/configuration.h"

#include "lib/capabilities.h"

namespace quorvane {
namespace {

platform::AppProfile build_configuration() {
  platform::AppProfile config;
  config.product_name = "Quorvane";
  config.version = QUORVANE_VERSION;  // CMake's project(VERSION)
  config.identifier = "com.quorvane.desktop";
  config.window.label = "main";
  config.window.url = "index.html";
  config.window.title = "Quorvane";
  config.window.width = 800.0;
  config.window.height = 600.0;
  config.window.visible = false;  // setup shows it unless "--hidden"
  config.content_security_policy = content_security_policy();
  return config;
}

}  // namespace

const platform::AppProfile& app_configuration() {
  // Built from this static table: no generated builder, so no thread with a large stack is
  // needed and nothing here can fail.
  static const platform::AppProfile config = build_configuration();
  return config;
}

}  // namespace quorvane
