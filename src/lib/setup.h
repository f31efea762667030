// The setup step that runs once the hidden main window exists, before any page call.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/app.h"
#include "reminders/scheduler.h"

namespace quorvane {

// The start-at-login argument, and the one that keeps the main window hidden at start.
inline constexpr std::string_view kHiddenArg = "--hidden";

// True when some argument is exactly "--hidden" (byte for byte, in any position).
bool started_hidden(std::span<const std::string> args);

// The setup hook: opens the database, registers the host state and shows the main window unless
// started hidden. Runs once on the main thread after the hidden main window exists; returns the
// failure's text when the start-up must end.
// `reminders` is the scheduler's clock and pause.
Status setup_app(platform::App& app, const ReminderTiming& reminders = {});

}  // namespace quorvane
