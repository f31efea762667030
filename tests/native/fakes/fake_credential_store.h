#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_store.h"

namespace quorvane::testing {

// Credentials in memory; `next_error` makes the next operation fail with that error.
class FakeCredentialStore final : public platform::CredentialStore {
 public:
  std::map<std::pair<std::string, std::string>, std::string> items;
  std::optional<platform::CredentialError> next_error;
  int writes = 0;

  std::variant<std::string, platform::CredentialError> read(std::string_view service,
                                                            std::string_view account) override {
    if (auto error = take_error()) return *error;
    auto it = items.find({std::string(service), std::string(account)});
    if (it == items.end())
      return platform::CredentialError{platform::CredentialFailure::kNoEntry, "", 0};
    return it->second;
  }
  std::optional<platform::CredentialError> write(std::string_view service, std::string_view account,
                                                 std::string_view secret) override {
    if (auto error = take_error()) return error;
    ++writes;
    items[{std::string(service), std::string(account)}] = std::string(secret);
    return std::nullopt;
  }
  std::optional<platform::CredentialError> remove(std::string_view service,
                                                  std::string_view account) override {
    if (auto error = take_error()) return error;
    if (items.erase({std::string(service), std::string(account)}) == 0) {
      return platform::CredentialError{platform::CredentialFailure::kNoEntry, "", 0};
    }
    return std::nullopt;
  }

 private:
  std::optional<platform::CredentialError> take_error() { return std::exchange(next_error, {}); }
};

}  // namespace quorvane::testing
