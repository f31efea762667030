// A credential store in memory for the host's tests.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/credential_store.h"

namespace quorvane::testing {

// `next_error` makes the next operation fail with that text; `unlocked` is the handler the
// store was given, for a test to call as an unlock would, and `handler_given_on` the thread
// that gave it.
class FakeCredentialStore final : public platform::CredentialStore {
 public:
  std::map<std::pair<std::string, std::string>, std::string> items;
  std::optional<std::string> next_error;
  int writes = 0;
  std::function<void()> unlocked;
  std::thread::id handler_given_on;

  Result<std::optional<std::string>> read(std::string_view service,
                                          std::string_view account) override {
    if (auto error = take_error()) return fail(*error);
    auto it = items.find({std::string(service), std::string(account)});
    if (it == items.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Status write(std::string_view service, std::string_view account,
               std::string_view secret) override {
    if (auto error = take_error()) return fail(*error);
    ++writes;
    items[{std::string(service), std::string(account)}] = std::string(secret);
    return done();
  }
  Status remove(std::string_view service, std::string_view account) override {
    if (auto error = take_error()) return fail(*error);
    items.erase({std::string(service), std::string(account)});
    return done();
  }
  void set_unlocked_handler(const std::function<void()>& on_unlocked) override {
    unlocked = on_unlocked;
    handler_given_on = std::this_thread::get_id();
  }

 private:
  std::optional<std::string> take_error() { return std::exchange(next_error, {}); }
};

}  // namespace quorvane::testing
