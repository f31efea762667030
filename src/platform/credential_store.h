// The desktop's credential store: one secret text per (service, account).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quorvane::platform {

// The values are secrets: implementations never log them or copy them anywhere else. A failure
// is the store's display text, as the page receives it ("Platform failure: …", "Couldn't access
// platform storage: …", "Password data is not valid UTF-8", "Entry is matched by <n>
// credentials: …"). Main thread, one call at a time.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The secret, or nullopt when there is no credential for (service, account).
  virtual Result<std::optional<std::string>> read(std::string_view service,
                                                  std::string_view account) = 0;
  // Creates the credential or replaces its secret.
  virtual Status write(std::string_view service, std::string_view account,
                       std::string_view secret) = 0;
  // Succeeds also when there was no credential.
  virtual Status remove(std::string_view service, std::string_view account) = 0;

  // `on_unlocked` runs on the main thread when the store, after a call found it locked, can be
  // used again because the user unlocked it: once for each such lock. Replaces an earlier one.
  // A store that is never locked never calls it.
  virtual void set_unlocked_handler(const std::function<void()>& /*on_unlocked*/) {}
};

// Connects to the desktop's credential store; the reason when there is none. It may run on a
// thread of its own: the store it makes is then used on the main thread.
using CredentialStoreFactory = std::function<Result<std::unique_ptr<CredentialStore>>()>;

}  // namespace quorvane::platform
