// A private session bus for one test process, with python3-dbusmock services on it.
#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "linux/main_context.h"

namespace quorvane::testing {

// Starts a dbus-daemon of its own and points this process's session bus at it, before anything
// has connected to a session bus: one per process, since GIO keeps its first session connection.
// Services started on it end with it; so does the process's session connection, which then leaves
// the process running, with the session bus it had before.
class DbusSession {
 public:
  DbusSession() {
    if (const gchar* outer = g_getenv("DBUS_SESSION_BUS_ADDRESS")) outer_address_ = outer;
    const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    GError* error = nullptr;
    daemon_ = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    if (daemon_ == nullptr) {
      g_clear_error(&error);
      return;
    }
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    if (line != nullptr) address_ = line;
    g_free(line);
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
  }
  ~DbusSession() {
    stop_mocks();
    if (daemon_ != nullptr) {
      // By default a closed session connection ends the process, and other suites follow.
      if (ready()) g_dbus_connection_set_exit_on_close(bus(), FALSE);
      g_subprocess_force_exit(daemon_);
      g_subprocess_wait(daemon_, nullptr, nullptr);
      g_object_unref(daemon_);
    }
    if (outer_address_) {
      g_setenv("DBUS_SESSION_BUS_ADDRESS", outer_address_->c_str(), TRUE);
    } else {
      g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  DbusSession(const DbusSession&) = delete;
  DbusSession& operator=(const DbusSession&) = delete;

  bool ready() const { return !address_.empty(); }

  // Runs `python3 -m dbusmock <args>` and waits until it owns `bus_name`.
  bool start_mock(const std::vector<std::string>& args, const std::string& bus_name) {
    std::vector<const gchar*> argv = {"/usr/bin/python3", "-m", "dbusmock"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    GSubprocess* service = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, nullptr);
    if (service == nullptr) return false;
    services_.push_back(service);
    return spin_until([&] { return has_owner(bus_name); });
  }

  // Ends the services started so far; the bus stays.
  void stop_mocks() {
    for (GSubprocess* service : services_) {
      g_subprocess_force_exit(service);
      g_subprocess_wait(service, nullptr, nullptr);
      g_object_unref(service);
    }
    services_.clear();
  }

  GDBusConnection* bus() {
    if (bus_ == nullptr) bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus_;
  }

  // Calls a method synchronously; the reply, or nullptr on an error.
  GVariant* call(const std::string& name, const std::string& path, const std::string& interface,
                 const std::string& method, GVariant* args, const GVariantType* reply_type) {
    return g_dbus_connection_call_sync(bus(), name.c_str(), path.c_str(), interface.c_str(),
                                       method.c_str(), args, reply_type, G_DBUS_CALL_FLAGS_NONE,
                                       5000, nullptr, nullptr);
  }

 private:
  bool has_owner(const std::string& bus_name) {
    GVariant* reply =
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "NameHasOwner", g_variant_new("(s)", bus_name.c_str()), G_VARIANT_TYPE("(b)"));
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
  }

  GSubprocess* daemon_ = nullptr;
  std::vector<GSubprocess*> services_;
  GDBusConnection* bus_ = nullptr;
  std::string address_;
  std::optional<std::string> outer_address_;
};

}  // namespace quorvane::testing
