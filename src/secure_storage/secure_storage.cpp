#include "secure_storage/secure_storage.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "db/json_text.h"

namespace quorvane {

namespace {

using platform::CredentialError;
using platform::CredentialFailure;

// The display text of a refusal, as the page receives it.
std::string error_text(const CredentialError& error) {
  switch (error.failure) {
    case CredentialFailure::kNoEntry:
      return "No matching credential found";
    case CredentialFailure::kNoAccess:
      return "Couldn't access platform storage: " + error.description;
    case CredentialFailure::kNotUtf8:
      return "Password data is not valid UTF-8";
    case CredentialFailure::kAmbiguous:
      return "Entry is matched by " + std::to_string(error.matches) +
             " credentials: " + error.description;
    case CredentialFailure::kPlatform:
      break;
  }
  return "Platform failure: " + error.description;
}

std::string too_long(std::string_view attribute, std::size_t limit) {
  return "Value of '" + std::string(attribute) + "' is longer than the platform limit of " +
         std::to_string(limit) + " chars";
}

std::optional<std::string> account_refusal(std::string_view account) {
  if (utf16_length(account) > kMaxAccountUnits) return too_long("user", kMaxAccountUnits);
  return std::nullopt;
}

}  // namespace

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    units += byte >= 0xF0 ? 2 : 1;        // a four-byte sequence is a surrogate pair
  }
  return units;
}

SecureStorage::SecureStorage(platform::CredentialStoreFactory factory)
    : factory_(std::move(factory)) {}

platform::CredentialStore* SecureStorage::store() {
  std::call_once(created_, [this] {
    if (!factory_) return;
    auto created = factory_();
    // The reason is dropped: the page gets the one fixed text, now and on every later call.
    if (auto* store = std::get_if<std::unique_ptr<platform::CredentialStore>>(&created)) {
      store_ = std::move(*store);
    }
  });
  return store_.get();
}

Answer SecureStorage::get(std::string_view account) {
  if (auto refusal = account_refusal(account)) return Answer::reject(*refusal);
  platform::CredentialStore* credentials = store();
  if (credentials == nullptr) return Answer::reject(std::string(kNoDefaultStore));
  auto read = credentials->read(kCredentialService, account);
  if (auto* value = std::get_if<std::string>(&read)) return Answer::resolve(json_string(*value));
  const auto& error = std::get<CredentialError>(read);
  if (error.failure == CredentialFailure::kNoEntry) return Answer::resolve("null");
  return Answer::reject(error_text(error));
}

Answer SecureStorage::set(std::string_view account, std::string_view value) {
  if (auto refusal = account_refusal(account)) return Answer::reject(*refusal);
  if (utf16_length(value) > kMaxSecretUnits) {
    return Answer::reject(too_long("password encoded as UTF-16", kMaxSecretBytes));
  }
  platform::CredentialStore* credentials = store();
  if (credentials == nullptr) return Answer::reject(std::string(kNoDefaultStore));
  if (auto error = credentials->write(kCredentialService, account, value)) {
    return Answer::reject(error_text(*error));
  }
  return Answer::resolve("null");
}

Answer SecureStorage::remove(std::string_view account) {
  if (auto refusal = account_refusal(account)) return Answer::reject(*refusal);
  platform::CredentialStore* credentials = store();
  if (credentials == nullptr) return Answer::reject(std::string(kNoDefaultStore));
  auto error = credentials->remove(kCredentialService, account);
  if (!error || error->failure == CredentialFailure::kNoEntry) return Answer::resolve("null");
  return Answer::reject(error_text(*error));
}

}  // namespace quorvane
