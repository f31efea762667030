// The credential limits, the one store of the process and the commands' answers.
#include "secure_storage/secure_storage.h"

#include <string>
#include <utility>

#include "base/json_text.h"

namespace quorvane {

namespace {

// Answers the page's reads, writes and removals of credentials. Each command checks the lengths
// first, then asks store() for the process's one store, and turns what the store returns into an
// Answer; a call refused for its length therefore never causes the store to be made. store()
// settles the creation on its first run, under mutex_, by joining the thread prepare() started or
// else by calling the factory itself. prepare() has an effect only before that first run.
Failure too_long(std::string_view attribute, std::size_t limit) {
  return fail(ErrorCode::argument, "Value of '" + std::string(attribute) +
                                       "' is longer than the platform limit of " +
                                       std::to_string(limit) + " chars");
}

Status account_refusal(std::string_view account) {
  if (utf16_length(account) > kMaxAccountUnits) return too_long("user", kMaxAccountUnits);
  return done();
}

Failure no_default_store() { return fail(ErrorCode::unavailable, std::string(kNoDefaultStore)); }

Answer answer_of(const Status& status) {
  if (!status) return status.failure();
  return resolve_null();
}

}  // namespace

// Counts lead bytes instead of decoding: "a€😀" is 1 + 3 + 4 bytes and gives 1 + 1 + 2 = 4 units.
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    units += byte >= 0xF0 ? 2 : 1;        // a four-byte sequence is a surrogate pair
  }
  return units;
}

SecureStorage::SecureStorage(platform::CredentialStoreFactory factory,
                             std::function<void()> on_unlocked)
    : factory_(std::move(factory)), on_unlocked_(std::move(on_unlocked)) {}

// Destroying a joinable std::thread ends the process, and this one writes to prepared_, so it must
// finish before the members go.
SecureStorage::~SecureStorage() {
  if (preparing_.joinable()) preparing_.join();
}

void SecureStorage::prepare() {
  const std::lock_guard lock(mutex_);
  if (created_ || preparing_.joinable() || !factory_) return;
  // Until the join in store(), only this thread touches prepared_.
  preparing_ = std::thread([this] { prepared_.emplace(factory_()); });
}

platform::CredentialStore* SecureStorage::store() {
  const std::lock_guard lock(mutex_);
  if (created_) return store_.get();
  // Set before the attempt, so that a failure is final too: store_ stays null and the factory is
  // not called again.
  created_ = true;
  std::optional<Result<std::unique_ptr<platform::CredentialStore>>> created;
  if (preparing_.joinable()) {
    // Joined with mutex_ held, which works because the thread's own body never takes it. The join
    // also makes the write to prepared_ visible here.
    preparing_.join();
    created = std::move(prepared_);
  } else if (factory_) {
    created = factory_();
  }
  // The reason is dropped: the page gets the one fixed text, now and on every later call.
  if (created && *created) store_ = std::move(created->value());
  if (store_ && on_unlocked_) store_->set_unlocked_handler(on_unlocked_);
  return store_.get();
}

Answer SecureStorage::get(std::string_view account) {
  if (Status refusal = account_refusal(account); !refusal) return refusal.failure();
  platform::CredentialStore* credentials = store();
  if (credentials == nullptr) return no_default_store();
  auto read = credentials->read(kCredentialService, account);
  if (!read) return read.failure();
  // An account without a credential is a success carrying JSON null, not a failure.
  return resolve(read.value() ? json_string(*read.value()) : "null");
}

Answer SecureStorage::set(std::string_view account, std::string_view value) {
  if (Status refusal = account_refusal(account); !refusal) return refusal.failure();
  // Checked in units but reported in bytes: 1280 units pass, 1281 are refused with the number
  // 2560.
  if (utf16_length(value) > kMaxSecretUnits) {
    return too_long("password encoded as UTF-16", kMaxSecretBytes);
  }
  platform::CredentialStore* credentials = store();
  if (credentials == nullptr) return no_default_store();
  return answer_of(credentials->write(kCredentialService, account, value));
}

Answer SecureStorage::remove(std::string_view account) {
  if (Status refusal = account_refusal(account); !refusal) return refusal.failure();
  platform::CredentialStore* credentials = store();
  if (credentials == nullptr) return no_default_store();
  return answer_of(credentials->remove(kCredentialService, account));
}

}  // namespace quorvane
