#include "lib/run.h"

#include <string>
#include <utility>
#include <vector>

#include "lib/configuration.h"
#include "lib/ipc_router.h"
#include "lib/setup.h"
#include "main_window.h"

namespace quorvane {

namespace {

platform::AppSpec app_spec() {
  // Built from the static configuration table: no generated builder, so no thread with a large
  // stack is needed and nothing here can fail.
  const AppConfiguration& config = app_configuration();
  const WindowSettings& window = main_window_settings();
  platform::AppSpec spec;
  spec.product_name = config.product_name;
  spec.identifier = config.identifier;
  spec.version = config.version;
  spec.window.label = window.label;
  spec.window.url = window.url;
  spec.window.title = window.title;
  spec.window.width = window.width;
  spec.window.height = window.height;
  spec.window.visible = window.visible;
  return spec;
}

std::optional<std::string> setup_hook(platform::App& app) {
  if (auto error = setup_app(app)) return "error encountered during setup hook: " + *error;
  return std::nullopt;
}

Answer route_page_call(platform::App& app, const CallOrigin& origin, std::string_view command,
                       const Payload& payload) {
  AppHandle handle;
  handle.plugins = app.plugins();
  return route_call(app.state(), handle, origin, command, payload);
}

}  // namespace

int run(platform::AppBuilder& builder, std::span<const EmbeddedAsset> assets) {
  builder.register_single_instance(on_second_instance);
  builder.register_autostart({std::string(kHiddenArg)});
  builder.on_window_event(on_main_window_event);
  builder.register_loopback_listener();
  builder.register_url_opener(/*link_clicks=*/true);
  // The notification facility registers here once toasts land.
  builder.set_setup(setup_hook);
  builder.set_command_handler(route_page_call);
  return builder.run(app_spec(),
                     [assets](std::string_view path) { return serve_asset(assets, path); });
}

}  // namespace quorvane
