#include "lib/setup.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "db/database.h"
#include "db/db_state.h"
#include "lib/app_flags.h"
#include "main_window.h"
#include "secure_storage/secure_storage.h"

namespace quorvane {

bool started_hidden(std::span<const std::string> args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& arg) { return arg == kHiddenArg; });
}

std::optional<std::string> setup_app(platform::App& app) {
  OpenDatabaseResult opened = open_database(app.paths().app_data_dir());
  if (!opened.state) return std::move(opened.error);
  app.state().manage(std::move(opened.state));

  // The reminders start (state, toast-action listener, scheduler thread) takes its place here.

  app.state().manage(std::make_unique<AppFlags>());
  // The credential store itself is reached only at the first secure-storage command.
  app.state().manage(std::make_unique<SecureStorage>(app.credential_store_factory()));

  if (!started_hidden(app.args())) show_main_window(app);
  return std::nullopt;
}

}  // namespace quorvane
