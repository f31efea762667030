#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvane::platform {

// Why the desktop's credential store refused an operation.
enum class CredentialFailure {
  kNoEntry,    // no credential for (service, account)
  kPlatform,   // the store answered with an error
  kNoAccess,   // the store is there but locked, or has no collection to write to
  kNotUtf8,    // the stored secret is not valid UTF-8
  kAmbiguous,  // more than one credential matches
};

struct CredentialError {
  CredentialFailure failure = CredentialFailure::kPlatform;
  std::string description;  // the store's own words; never holds a secret
  int matches = 0;          // kAmbiguous: how many credentials matched
};

// One secret text per (service, account) in the user's credential store. The values are
// secrets: implementations never log or copy them anywhere else. Main thread, one call at a time.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual std::variant<std::string, CredentialError> read(std::string_view service,
                                                          std::string_view account) = 0;
  // Creates the credential or replaces its secret.
  virtual std::optional<CredentialError> write(std::string_view service, std::string_view account,
                                               std::string_view secret) = 0;
  // kNoEntry when there was nothing to delete.
  virtual std::optional<CredentialError> remove(std::string_view service,
                                                std::string_view account) = 0;
};

// Connects to the desktop's credential store; the reason when there is none.
using CredentialStoreFactory =
    std::function<std::variant<std::unique_ptr<CredentialStore>, std::string>()>;

}  // namespace quorvane::platform
