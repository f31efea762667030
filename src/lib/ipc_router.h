// Routes each call from a page to the capability table and plugins or to the host command table.
#pragma once

#include <string_view>

#include "base/answer.h"
#include "base/call.h"
#include "base/plugin_host.h"
#include "base/state_registry.h"
#include "platform/host_name.h"
#include "platform/main_window.h"
#include "reminders/commands.h"

namespace quorvane {

// Host services a command body may need beyond host state (the application handle).
// Filled in by the run step; commands that need a missing service answer with a clear text.
struct AppHandle {
  PluginHost* plugins = nullptr;
  // The computer's name for `device_label`; without one the label is null.
  const platform::HostName* host_name = nullptr;
  // Tray, start at login and notifications for the reminder commands.
  const ReminderFacilities* reminders = nullptr;
  // The window whose web view takes the page's context-menu texts.
  platform::MainWindow* main_window = nullptr;
};

// Routes one call: "plugin:" commands through the capability table to the plugin host, every
// other name through the command table; an unknown name is rejected with "Command <name> not
// found". Runs on the main thread (or the bridge's only thread).
Answer route_call(StateRegistry& state, AppHandle& app, const CallOrigin& origin,
                  std::string_view command, const Payload& payload);

}  // namespace quorvane
