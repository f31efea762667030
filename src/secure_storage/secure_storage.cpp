// The credential limits, the one store of the process and the commands' answers.
#include "secure_storage/secure_storage.h"

#include <optional>
#include <string>
#include <utility>

#include "base/json_text.h"

namespace quorvane {

namespace {

std::string too_long(std::string_view attribute, std::size_t limit) {
  return "Value of '" + std::string(attribute) + "' is longer than the platform limit of " +
         std::to_string(limit) + " chars";
}

std::optional<std::string> account_refusal(std::string_view account) {
  if (utf16_length(account) > kMaxAccountUnits) return too_long("user", kMaxAccountUnits);
  return std::nullopt;
}

Answer answer_of(const Status& status) {
  return status ? resolve_null() : fail(status.error());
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
    // The reason is dropped: the page gets the one fixed text, now and on every later call.
    if (auto created = factory_()) store_ = std::move(created.value());
  });
  return store_.get();
}

Answer SecureStorage::get(std::string_view account) {
  if (auto refusal = account_refusal(account)) return fail(*refusal);
  platform::CredentialStore* credentials = store();
  if (credentials == nullptr) return fail(std::string(kNoDefaultStore));
  auto read = credentials->read(kCredentialService, account);
  if (!read) return fail(read.error());
  return resolve(read.value() ? json_string(*read.value()) : "null");
}

Answer SecureStorage::set(std::string_view account, std::string_view value) {
  if (auto refusal = account_refusal(account)) return fail(*refusal);
  if (utf16_length(value) > kMaxSecretUnits) {
    return fail(too_long("password encoded as UTF-16", kMaxSecretBytes));
  }
  platform::CredentialStore* credentials = store();
  if (credentials == nullptr) return fail(std::string(kNoDefaultStore));
  return answer_of(credentials->write(kCredentialService, account, value));
}

Answer SecureStorage::remove(std::string_view account) {
  if (auto refusal = account_refusal(account)) return fail(*refusal);
  platform::CredentialStore* credentials = store();
  if (credentials == nullptr) return fail(std::string(kNoDefaultStore));
  return answer_of(credentials->remove(kCredentialService, account));
}

}  // namespace quorvane
