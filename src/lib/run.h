// The run step that assembles the program on a platform, and the process entry behind main().
#pragma once

#include <span>

#include "base/embedded_assets.h"
#include "platform/app.h"
#include "reminders/scheduler.h"

namespace quorvane {

// The run step: registers the platform facilities, the window handlers, the setup step and the
// command routing on `builder`, in that order, then runs the application with the built-in
// configuration, serving `assets`, with the reminder scheduler on `reminders`. Returns the
// process exit status.
int run(platform::AppBuilder& builder, std::span<const EmbeddedAsset> assets,
        ReminderTiming reminders = {});

// The process entry behind main(): builds the platform's application and runs it.
int host_main(int argc, char** argv);

}  // namespace quorvane
