// The Secret Service calls of the keyring control, over one GDBus connection: a session that
// carries the password belongs to the connection that opened it.
#include "keyring_control.h"

#include <gio/gio.h>

#include <memory>

namespace quorvane::keyring {

namespace {

// Makes blocking D-Bus calls that lock or unlock the keyring's default collection. Both public
// functions first go through connect(), which gets the bus and resolves the "default" alias to an
// object path, then send their own request with call(). Failures travel back as text in an
// optional, and the first one ends the work. Unlocking also opens a session, names it in the
// secret it sends, and closes it last.
constexpr const char* kSecrets = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
// gnome-keyring's own way to unlock with the password handed over instead of a prompt.
constexpr const char* kGnomeKeyringInterface =
    "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";

struct Unref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
  void operator()(GDBusConnection* bus) const { g_object_unref(bus); }
};
using VariantPtr = std::unique_ptr<GVariant, Unref>;
using BusPtr = std::unique_ptr<GDBusConnection, Unref>;

struct Reply {
  VariantPtr value;
  std::optional<std::string> error;
};

// Takes over args when they are floating, as g_variant_new returns them, so callers must not unref
// them. A reply whose type differs from reply_type comes back as an error, which lets callers
// unpack without checking.
Reply call(GDBusConnection* bus, const char* path, const char* interface, const char* method,
           GVariant* args, const char* reply_type) {
  GError* error = nullptr;
  GVariant* value = g_dbus_connection_call_sync(bus, kSecrets, path, interface, method, args,
                                                G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                -1, nullptr, &error);
  if (error != nullptr) {
    std::string text = std::string(method) + ": " + error->message;
    g_error_free(error);
    return {nullptr, text};
  }
  return {VariantPtr(value), std::nullopt};
}

struct Session {
  BusPtr bus;
  std::string collection;  // the default collection's object path
  std::optional<std::string> error;
};

Session connect() {
  GError* error = nullptr;
  // The bus connection is shared within the process, so BusPtr gives back one reference and
  // doesn't close it.
  BusPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (error != nullptr) {
    std::string text = error->message;
    g_error_free(error);
    return {nullptr, {}, text};
  }
  Reply alias = call(bus.get(), kServicePath, kServiceInterface, "ReadAlias",
                     g_variant_new("(s)", "default"), "(o)");
  if (alias.error) return {nullptr, {}, alias.error};
  const gchar* path = nullptr;
  // "&o" borrows the string from alias.value; the return below copies it into Session before alias
  // is destroyed.
  g_variant_get(alias.value.get(), "(&o)", &path);
  // The Secret Service answers "/" when no collection has the alias.
  if (std::string_view(path) == "/") return {nullptr, {}, "the keyring has no default collection"};
  return {std::move(bus), path, std::nullopt};
}

}  // namespace

std::optional<std::string> lock_default_collection() {
  Session session = connect();
  if (session.error) return session.error;
  // "^ao" reads a null-terminated array, hence the closing nullptr.
  const gchar* paths[] = {session.collection.c_str(), nullptr};
  return call(session.bus.get(), kServicePath, kServiceInterface, "Lock",
              g_variant_new("(^ao)", paths), "(aoo)")
      .error;
}

std::optional<std::string> unlock_default_collection(std::string_view password) {
  Session session = connect();
  if (session.error) return session.error;
  // A plain session: the password crosses only the private session bus of the test.
  Reply opened = call(session.bus.get(), kServicePath, kServiceInterface, "OpenSession",
                      g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
  if (opened.error) return opened.error;
  const gchar* secret_session = nullptr;
  GVariant* output = nullptr;
  // "v" hands over a new reference, released below, while "&o" points into opened, which must
  // outlive the Close call.
  g_variant_get(opened.value.get(), "(v&o)", &output, &secret_session);
  g_variant_unref(output);
  // Empty, since a plain session has no cipher parameters.
  GVariant* parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
  // Copies the bytes by length, so the password needs no terminator and may contain zeros.
  GVariant* value =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1);
  Reply unlocked =
      call(session.bus.get(), kServicePath, kGnomeKeyringInterface, "UnlockWithMasterPassword",
           g_variant_new("(o(o@ay@ays))", session.collection.c_str(), secret_session, parameters,
                         value, "text/plain"),
           "()");
  // Runs whether or not the unlock worked; its own result is dropped, so the caller gets the
  // unlock's error.
  call(session.bus.get(), secret_session, "org.freedesktop.Secret.Session", "Close",
       g_variant_new("()"), "()");
  return unlocked.error;
}

}  // namespace quorvane::keyring
