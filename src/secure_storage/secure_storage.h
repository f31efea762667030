// The bodies of the three secure-storage commands: the credential limits and the one store.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/answer.h"
#include "platform/credential_store.h"

namespace quorvane {

// The one service name of every credential the page stores.
inline constexpr std::string_view kCredentialService = "com.quorvane.app.auth";

// The credential limits the page's chunked token store is built for: a secret of 2560 bytes
// as UTF-16, i.e. 1280 code units, and an account name of 513 characters.
inline constexpr std::size_t kMaxSecretUnits = 1280;
inline constexpr std::size_t kMaxSecretBytes = 2560;
inline constexpr std::size_t kMaxAccountUnits = 513;

// Sent to the page when the credential store, found locked by a command, was unlocked.
inline constexpr std::string_view kCredentialStoreUnlockedEvent = "keyring://unlocked";

inline constexpr std::string_view kNoDefaultStore =
    "No default store has been set, so cannot search or create entries";

// The UTF-16 length of valid UTF-8 text: characters beyond the Basic Multilingual Plane count
// two units.
std::size_t utf16_length(std::string_view utf8);

// The bodies of secure_storage_get, _set and _remove over the process's credential store.
// The store is created once, by prepare() or else on the first call; when that fails, every call
// for the rest of the process answers kNoDefaultStore. Values are secrets: nothing here logs
// them. Main thread (or the bridge's only thread); the creation is guarded so it runs once even
// so. `on_unlocked` runs when the store, found locked by a command, can be used again; the store
// is given it on the calling thread, at the first call.
class SecureStorage {
 public:
  explicit SecureStorage(platform::CredentialStoreFactory factory,
                         std::function<void()> on_unlocked = {});
  ~SecureStorage();
  SecureStorage(const SecureStorage&) = delete;
  SecureStorage& operator=(const SecureStorage&) = delete;

  // Creates the store on a thread of its own, so that the first call finds it made instead of
  // connecting on the calling thread; a call that comes first waits for it. Does nothing once
  // the store exists or is being made.
  void prepare();

  // The stored text, or null when the account has no credential.
  Answer get(std::string_view account);
  // Null; nothing is written when a limit is exceeded.
  Answer set(std::string_view account, std::string_view value);
  // Null, also when there was no credential.
  Answer remove(std::string_view account);

 private:
  platform::CredentialStore* store();

  platform::CredentialStoreFactory factory_;
  std::function<void()> on_unlocked_;
  std::mutex mutex_;
  bool created_ = false;  // store_ is final
  // Making the store for prepare(), until the first call takes what it made.
  std::thread preparing_;
  std::optional<Result<std::unique_ptr<platform::CredentialStore>>> prepared_;
  std::unique_ptr<platform::CredentialStore> store_;  // null when the creation failed
};

}  // namespace quorvane
