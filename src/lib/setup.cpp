// The setup step: the database, the host state and the first show of the window.
#include "lib/setup.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/app_flags.h"
#include "db/database.h"
#include "db/db_state.h"
#include "main_window/main_window.h"
#include "reminders/init_reminders.h"
#include "secure_storage/secure_storage.h"

namespace quorvane {

bool started_hidden(std::span<const std::string> args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& arg) { return arg == kHiddenArg; });
}

Status setup_app(platform::App& app, const ReminderTiming& reminders) {
  Result<std::filesystem::path> dir = app.paths().app_data_dir();
  if (!dir) return dir.failure();
  Result<std::unique_ptr<DbState>> opened = open_database(dir.value());
  if (!opened) return opened.failure();
  app.state().manage(std::move(opened.value()));

  if (Status started = init_reminders(app, reminders); !started) return started;

  app.state().manage(std::make_unique<AppFlags>());
  // A page that found the credential store locked reads it again once the user unlocks it.
  auto storage = std::make_unique<SecureStorage>(app.credential_store_factory(), [&app] {
    app.emit(kCredentialStoreUnlockedEvent, nlohmann::json());
  });
  // Connecting to it (the bus, the service, an encrypted session) takes tens of milliseconds:
  // made beside the page's load, the page's first read of the stored user does not wait on it.
  storage->prepare();
  app.state().manage(std::move(storage));

  if (!started_hidden(app.args())) show_main_window(app);
  return done();
}

}  // namespace quorvane
