// The credential store on the Secret Service (libsecret).
#pragma once

#include <libsecret/secret.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/credential_store.h"
#include "platform/linux/gobject.h"

namespace quorvane::platform::linux_backend {

// Credentials as Secret Service items (libsecret): one schema, the service and the account as
// attributes, the value as a text/plain secret in the default collection. A locked collection
// is reported, never unlocked with a prompt; there is no plain-file fallback. Once a call has
// reported it locked, the default collection's Locked property is watched, so that the unlock
// the user makes elsewhere is told to the unlocked handler.
class SecretCredentialStore final : public CredentialStore {
 public:
  // Connects to the Secret Service on the session bus; the error text when it is missing. Any
  // thread that has pushed no main context of its own: the proxies it makes signal on the
  // default main context, which the main thread runs.
  static Result<std::unique_ptr<CredentialStore>> open();
  ~SecretCredentialStore() override;
  SecretCredentialStore(const SecretCredentialStore&) = delete;
  SecretCredentialStore& operator=(const SecretCredentialStore&) = delete;

  Result<std::optional<std::string>> read(std::string_view service,
                                          std::string_view account) override;
  Status write(std::string_view service, std::string_view account,
               std::string_view secret) override;
  Status remove(std::string_view service, std::string_view account) override;
  void set_unlocked_handler(const std::function<void()>& on_unlocked) override;

 private:
  explicit SecretCredentialStore(GObjectPtr<SecretService> service)
      : service_(std::move(service)) {}
  // The locked failure; from now on an unlock of the default collection is reported.
  Failure locked();
  // A Secret Service call's failure (taking `raw`): the locked one when it says so.
  Failure failure_of(GError* raw);
  static void on_locked_changed(GObject* collection, GParamSpec* property, gpointer self);

  GObjectPtr<SecretService> service_;
  std::function<void()> on_unlocked_;
  // Watched from the first locked report on, for the rest of the store's life.
  GObjectPtr<SecretCollection> watched_;
  gulong watch_ = 0;
  // A locked report that no unlock has answered yet.
  bool reported_locked_ = false;
};

}  // namespace quorvane::platform::linux_backend
