// The setup step: the database, the host state and the first show of the window.
#include "lib/setup.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/app_flags.h"
#include "db/database.h"
#include "db/db_state.h"
#include "main_window/main_window.h"

namespace quorvane {

bool started_hidden(std::span<const std::string> args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& arg) { return arg == kHiddenArg; });
}

Status setup_app(platform::App& app) {
  Result<std::filesystem::path> dir = app.paths().app_data_dir();
  if (!dir) return fail(dir.error());
  Result<std::unique_ptr<DbState>> opened = open_database(dir.value());
  if (!opened) return fail(opened.error());
  app.state().manage(std::move(opened.value()));

  // The reminders start (state, toast-action listener, scheduler thread) takes its place here.

  app.state().manage(std::make_unique<AppFlags>());

  if (!started_hidden(app.args())) show_main_window(app);
  return done();
}

}  // namespace quorvane
