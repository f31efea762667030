// The run step: wiring the platform's facilities, setup and routing in their order.
#include "lib/run.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/configuration.h"
#include "lib/ipc_router.h"
#include "lib/setup.h"
#include "main_window/main_window.h"
#include "reminders/init_reminders.h"

namespace quorvane {

namespace {

// Each page call gets a handle built afresh. handle.reminders points at a local here, so nothing
// may keep the handle past the return.
Answer route_page_call(platform::App& app, const CallOrigin& origin, std::string_view command,
                       const Payload& payload) {
  const ReminderFacilities reminders = reminder_facilities(app);
  AppHandle handle;
  handle.plugins = app.plugins();
  handle.host_name = &app.host_name();
  handle.reminders = &reminders;
  handle.main_window = find_main_window(app);
  return route_call(app.state(), handle, origin, command, payload);
}

}  // namespace

int run(platform::AppBuilder& builder, std::span<const EmbeddedAsset> assets,
        ReminderTiming reminders) {
  builder.register_single_instance(on_second_instance);
  // An entry started at login passes this argument; setup_app finds it in app.args() and leaves
  // the window hidden.
  builder.register_autostart({std::string(kHiddenArg)});
  builder.on_window_event(on_main_window_event);
  builder.register_loopback_listener();
  builder.register_url_opener(/*link_clicks=*/true);
  builder.register_notifications();
  builder.set_setup([reminders = std::move(reminders)](platform::App& app) -> Status {
    // The platform puts its own prefix before this one, so a failure "x" reaches stderr as "Failed
    // to setup app: error encountered during setup hook: x".
    if (Status set_up = setup_app(app, reminders); !set_up) {
      return fail("error encountered during setup hook: " + set_up.error());
    }
    return done();
  });
  builder.set_command_handler(route_page_call);
  // Decompressing starts now, while the window and its web process start.
  auto prepared = std::make_shared<PrefetchedAssets>(assets);
  // std::function may copy the callback; through the shared pointer every copy serves from the
  // same prepared assets.
  return builder.run(app_configuration(),
                     [prepared](std::string_view path) { return prepared->serve(path); });
}

}  // namespace quorvane
