// The credential store on the Secret Service (libsecret).
#pragma once

#include <libsecret/secret.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/credential_store.h"
#include "platform/linux/gobject.h"

namespace quorvane::platform::linux_backend {

// Credentials as Secret Service items (libsecret): one schema, the service and the account as
// attributes, the value as a text/plain secret in the default collection. A locked collection
// is reported, never unlocked with a prompt; there is no plain-file fallback.
class SecretCredentialStore final : public CredentialStore {
 public:
  // Connects to the Secret Service on the session bus; the error text when it is missing.
  static Result<std::unique_ptr<CredentialStore>> open();

  Result<std::optional<std::string>> read(std::string_view service,
                                          std::string_view account) override;
  Status write(std::string_view service, std::string_view account,
               std::string_view secret) override;
  Status remove(std::string_view service, std::string_view account) override;

 private:
  explicit SecretCredentialStore(GObjectPtr<SecretService> service)
      : service_(std::move(service)) {}
  GObjectPtr<SecretService> service_;
};

}  // namespace quorvane::platform::linux_backend
