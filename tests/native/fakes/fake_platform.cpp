// The fake platform's run and window events.
#include "fakes/fake_platform.h"

namespace quorvane::testing {

// Plays the application framework for the host's start-up: registrations are stored and logged,
// run() then creates the window and calls the setup hook, and send_window_event() later drives the
// stored window hook. The window writes to the same log, so a test can check order across both.
void FakeApp::register_single_instance(platform::SecondInstanceHook hook) {
  second_instance_hook = std::move(hook);
  log.push_back("register.single_instance");
}

void FakeApp::register_autostart(std::vector<std::string> args) {
  autostart_args = args;
  std::string entry = "register.autostart";
  // The arguments follow in order, so {"a", "b"} is logged as "register.autostart a b".
  for (const std::string& arg : args) entry += " " + arg;
  log.push_back(entry);
}

void FakeApp::on_window_event(platform::WindowEventHook hook) {
  window_hook = std::move(hook);
  log.push_back("register.window_event_hook");
}

void FakeApp::register_url_opener(bool link_clicks) {
  log.push_back(link_clicks ? "register.url_opener link_clicks" : "register.url_opener");
}

void FakeApp::set_setup(platform::SetupHook setup) {
  setup_hook = std::move(setup);
  log.push_back("register.setup");
}

void FakeApp::set_command_handler(platform::CommandHandler handler) {
  command_handler = std::move(handler);
  log.push_back("register.command_handler");
}

int FakeApp::run(const platform::AppProfile& app_profile, platform::AssetSource asset_source) {
  log.push_back("run");
  profile = app_profile;
  assets = std::move(asset_source);
  // The window must exist before setup, so that the hook can find it with window("main").
  create_main_window();
  if (setup_hook) {
    if (Status set_up = setup_hook(*this); !set_up) {
      stderr_text += "Failed to setup app: " + set_up.error() + "\n";
      return 101;
    }
  }
  // There is no event loop here: tasks posted during setup stay in fake_loop.posted for the test
  // to run.
  return 0;
}

platform::MainWindow* FakeApp::window(std::string_view label) {
  if (window_ && window_->label() == label) return window_.get();
  return nullptr;
}

void FakeApp::emit(std::string_view event, const nlohmann::json& payload) {
  log.push_back("emit " + std::string(event) + " " + payload.dump());
}

FakeWindow& FakeApp::create_main_window() {
  // A second call keeps the existing window, so references a test took before run() stay valid.
  if (!window_) window_ = std::make_unique<FakeWindow>("main", log);
  return *window_;
}

platform::WindowEvent FakeApp::send_window_event(platform::WindowEvent event) {
  // Without a hook or a window the event comes back unchanged.
  if (window_hook && window_) window_hook(*this, *window_, event);
  return event;
}

}  // namespace quorvane::testing
