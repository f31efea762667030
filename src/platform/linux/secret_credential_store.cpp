// Credentials as Secret Service items, one schema, never unlocked with a prompt.
#include "platform/linux/secret_credential_store.h"

#include <string>
#include <utility>

namespace quorvane::platform::linux_backend {

namespace {

// Every credential of the program: the service and the account name as attributes.
const SecretSchema* credential_schema() {
  // Static, because callers get a pointer to it. With SECRET_SCHEMA_NONE the schema's name takes
  // part in the match, so items stored under another schema are not found even with equal
  // attributes. The null name ends the attribute list.
  static const SecretSchema schema = {
      "com.quorvane.desktop.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &schema;
}

// SecretValue is a reference-counted boxed type, not a GObject, so it needs its own release
// function.
struct SecretValueUnref {
  void operator()(SecretValue* value) const {
    if (value != nullptr) secret_value_unref(value);
  }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// A list of found items, each holding a reference.
struct ItemList {
  // Null is GLib's empty list: the size is then 0 and freeing it does nothing. Copying is barred
  // because two owners would drop the same references twice.
  GList* items = nullptr;
  ItemList() = default;
  explicit ItemList(GList* list) : items(list) {}
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
  int size() const { return static_cast<int>(g_list_length(items)); }
  // Needs a non-empty list, so callers rule out size 0 first. The item stays owned by the list.
  SecretItem* first() const { return SECRET_ITEM(items->data); }
};

// The attributes borrow `service` and `account`: keep them alive while the table is used.
GHashTablePtr attributes_for(const std::string& service, const std::string& account) {
  // Made without destroy functions, the table neither copies nor frees its keys and values; the
  // casts only satisfy the void pointer parameters.
  GHashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"),
                      const_cast<char*>(service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("account"),
                      const_cast<char*>(account.c_str()));
  return table;
}

// Takes ownership of `raw`, which may be null: the text then ends in "unknown error".
Failure platform_error(GError* raw) {
  GErrorPtr error(raw);
  return fail(ErrorCode::unavailable,
              std::string("Platform failure: ") + (error ? error->message : "unknown error"));
}

// The items of (service, account) in any collection, locked ones included (never unlocked).
Result<std::unique_ptr<ItemList>> find_items(SecretService* secrets, const std::string& service,
                                             const std::string& account, bool load_secrets) {
  GHashTablePtr attributes = attributes_for(service, account);
  GError* error = nullptr;
  // Without SECRET_SEARCH_ALL the search stops at one match and ambiguous() could never see a
  // second. Secrets are loaded only on request, as write() and remove() need just the items.
  const auto flags = static_cast<SecretSearchFlags>(
      SECRET_SEARCH_ALL | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE));
  GList* found = secret_service_search_sync(secrets, credential_schema(), attributes.get(), flags,
                                            nullptr, &error);
  // The error decides, not the list: a null list without an error is simply no match.
  if (error != nullptr) {
    g_list_free_full(found, g_object_unref);
    return platform_error(error);
  }
  return std::make_unique<ItemList>(found);
}

// One credential per (service, account): more is an error the user has to resolve by hand.
std::optional<Failure> ambiguous(const ItemList& items) {
  // No match passes as well; what that means is left to each caller.
  if (items.size() <= 1) return std::nullopt;
  return fail("Entry is matched by " + std::to_string(items.size()) +
              " credentials: more than one Secret Service item has these attributes");
}

}  // namespace

Result<std::unique_ptr<CredentialStore>> SecretCredentialStore::open() {
  GError* raw_error = nullptr;
  // Opening a session proves that a Secret Service answers on the bus.
  GObjectPtr<SecretService> service(
      secret_service_get_sync(static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION |
                                                              SECRET_SERVICE_LOAD_COLLECTIONS),
                              nullptr, &raw_error));
  // Wrapped only after the call above has filled `raw_error`; from here the error is freed on
  // every return.
  GErrorPtr error(raw_error);
  if (!service || error) return fail(error ? error->message : "no Secret Service on the bus");
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<CredentialStore>(new SecretCredentialStore(std::move(service)));
}

SecretCredentialStore::~SecretCredentialStore() {
  // The handler was connected with a bare `this`, and libsecret may hold the collection longer
  // than this store does. Left connected, a later lock change would call into a destroyed object.
  if (watch_ != 0) g_signal_handler_disconnect(watched_.get(), watch_);
}

void SecretCredentialStore::set_unlocked_handler(const std::function<void()>& on_unlocked) {
  on_unlocked_ = on_unlocked;
}

Failure SecretCredentialStore::locked() {
  // Set at every locked report, also when the watch already exists: each unlock clears it, and the
  // next report has to arm it again.
  reported_locked_ = true;
  if (watch_ == 0) {
    // The proxy follows the collection's PropertiesChanged signal on this thread's main loop.
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr));
    // A failed lookup is not reported. `watch_` stays 0, so the next locked report tries again,
    // and the caller gets the locked failure either way.
    if (collection) {
      watch_ = g_signal_connect(collection.get(), "notify::locked",
                                G_CALLBACK(&SecretCredentialStore::on_locked_changed), this);
      watched_ = std::move(collection);
    }
  }
  return fail(ErrorCode::unavailable, "Couldn't access platform storage: the keyring is locked");
}

Failure SecretCredentialStore::failure_of(GError* raw) {
  // Locked since the proxy last heard of it: the lock's signal is still on its way.
  if (g_error_matches(raw, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
    // Freed here because locked() never sees it; on the other path platform_error() takes it over.
    g_error_free(raw);
    return locked();
  }
  return platform_error(raw);
}

void SecretCredentialStore::on_locked_changed(GObject* collection, GParamSpec*, gpointer self) {
  auto* store = static_cast<SecretCredentialStore*>(self);
  // The signal comes for locking as well as unlocking. After a locked report the first unlock
  // calls the handler; if the keyring is then locked and unlocked again with no report in between,
  // nothing is called.
  if (secret_collection_get_locked(SECRET_COLLECTION(collection)) || !store->reported_locked_)
    return;
  // Cleared before the handler runs: the handler may use the store again and meet a new lock, and
  // clearing afterwards would lose that report.
  store->reported_locked_ = false;
  if (store->on_unlocked_) store->on_unlocked_();
}

Result<std::optional<std::string>> SecretCredentialStore::read(std::string_view service,
                                                               std::string_view account) {
  // The temporary strings live until find_items() returns, and the table that borrows them is gone
  // by then.
  auto found = find_items(service_.get(), std::string(service), std::string(account), true);
  if (!found) return found.failure();
  const ItemList& items = *found.value();
  // No item is a normal result, an empty optional, not a failure.
  if (items.size() == 0) return std::optional<std::string>();
  if (auto error = ambiguous(items)) return *error;
  SecretItem* item = items.first();
  if (secret_item_get_locked(item)) return locked();
  SecretValuePtr value(secret_item_get_secret(item));
  // An unlocked item without a loaded secret is answered as locked too, so the caller does not
  // take it for an absent credential.
  if (!value) return locked();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // The length is given, so a zero byte inside the secret also fails the check instead of cutting
  // the text short.
  if (!g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
    return fail("Password data is not valid UTF-8");
  }
  return std::optional<std::string>(std::string(bytes, length));
}

Status SecretCredentialStore::write(std::string_view service, std::string_view account,
                                    std::string_view secret) {
  // Named copies, since the attribute table made further down borrows their characters until the
  // item is created.
  const std::string service_text(service);
  const std::string account_text(account);
  auto found = find_items(service_.get(), service_text, account_text, false);
  if (!found) return found.failure();
  // Checked before anything is written: with two matches the call fails and both stay as they are.
  if (auto error = ambiguous(*found.value())) return *error;

  GError* raw_error = nullptr;
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw_error));
  if (raw_error != nullptr) return platform_error(raw_error);
  // Null without an error means that no collection holds the default alias.
  if (!collection)
    return fail(ErrorCode::unavailable,
                "Couldn't access platform storage: the keyring has no default collection");
  // Unlocking would show a password prompt from inside a page call: report it instead.
  if (secret_collection_get_locked(collection.get())) return locked();

  GHashTablePtr attributes = attributes_for(service_text, account_text);
  // The size goes along because a string_view need not end in a zero byte.
  SecretValuePtr value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  const std::string label = "Quorvane sign-in: " + account_text;
  // SECRET_ITEM_CREATE_REPLACE makes a second write for the same service and account update the
  // collection's item rather than add another, which ambiguous() would then refuse. `raw_error` is
  // still null here, as GLib requires.
  GObjectPtr<SecretItem> item(secret_item_create_sync(
      collection.get(), credential_schema(), attributes.get(), label.c_str(), value.get(),
      SECRET_ITEM_CREATE_REPLACE, nullptr, &raw_error));
  // The collection can be locked between the check above and this call; failure_of() turns that
  // into the same locked report.
  if (raw_error != nullptr) return failure_of(raw_error);
  return done();
}

Status SecretCredentialStore::remove(std::string_view service, std::string_view account) {
  auto found = find_items(service_.get(), std::string(service), std::string(account), false);
  if (!found) return found.failure();
  const ItemList& items = *found.value();
  // Removing what is not there succeeds, so a repeated removal does no harm.
  if (items.size() == 0) return done();
  if (auto error = ambiguous(items)) return *error;
  // The item's own lock counts here, not the default collection's: the search covers every
  // collection.
  if (secret_item_get_locked(items.first())) return locked();
  GError* raw_error = nullptr;
  if (!secret_item_delete_sync(items.first(), nullptr, &raw_error)) return failure_of(raw_error);
  return done();
}

}  // namespace quorvane::platform::linux_backend
