// The credential commands on the real Secret Service: run by ctest inside a session bus of its
// own with an unlocked gnome-keyring (tests/support/with-keyring.sh), or with no service at all.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "answer_body.h"
#include "lib/command_table.h"
#include "platform/linux/secret_credential_store.h"
#include "secure_storage/secure_storage.h"

namespace quorvane {
namespace {

using nlohmann::json;

struct Host {
  StateRegistry state;
  AppHandle app;
  Host() {
    state.manage(
        std::make_unique<SecureStorage>(platform::linux_backend::SecretCredentialStore::open));
  }
  Answer call(std::string_view command, const json& args) {
    return *invoke_handler(state, app, command, args);
  }
  Answer set(const std::string& account, const std::string& value) {
    return call("secure_storage_set", {{"account", account}, {"value", value}});
  }
  Answer get(const std::string& account) {
    return call("secure_storage_get", {{"account", account}});
  }
  Answer remove(const std::string& account) {
    return call("secure_storage_remove", {{"account", account}});
  }
};

TEST(CredentialCommands, SetGetAndRemoveRoundTripThroughTheKeyring) {
  Host host;
  const struct {
    const char* account;
    std::string value;
  } cases[] = {
      {"user:https://id.example:quorvane-api.0", R"({"access_token":"a","refresh_token":"r"})"},
      {"empty", ""},
      {"unicode", "سلام، دنیا — ✓ 😀 \xE2\x80\x8F"},
      {"کلید فارسی", "value of a Persian account"},
      {"at the limit", std::string(1280, 'x')},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(body_of(host.set(c.account, c.value)), "null") << c.account;
    const Answer got = host.get(c.account);
    ASSERT_TRUE(got.ok()) << body_of(got);
    EXPECT_EQ(json::parse(body_of(got)), c.value) << c.account;
  }
  // Replacing keeps one item per account.
  ASSERT_TRUE(host.set("empty", "second").ok());
  EXPECT_EQ(json::parse(body_of(host.get("empty"))), "second");

  for (const auto& c : cases) {
    EXPECT_EQ(body_of(host.remove(c.account)), "null");
    EXPECT_EQ(body_of(host.get(c.account)), "null");
    EXPECT_EQ(body_of(host.remove(c.account)), "null") << "removing twice";
  }
}

TEST(CredentialCommands, AnAbsentItemIsNullAndAnOverlongValueIsRefusedUnwritten) {
  Host host;
  EXPECT_EQ(body_of(host.get("never written")), "null");
  ASSERT_TRUE(host.set("k", "old").ok());
  const Answer refused = host.set("k", std::string(1281, 'x'));
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(
      body_of(refused),
      "Value of 'password encoded as UTF-16' is longer than the platform limit of 2560 chars");
  EXPECT_EQ(json::parse(body_of(host.get("k"))), "old");
  EXPECT_TRUE(host.remove("k").ok());
}

// Locks the login keyring through the Secret Service, as the desktop's lock screen would.
void lock_default_collection() {
  GError* error = nullptr;
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_EQ(error, nullptr);
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  GList* objects = g_list_append(nullptr, collection);
  secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
  ASSERT_EQ(error, nullptr);
}

TEST(LockedKeyring, EveryCommandSaysSoAndNothingPrompts) {
  Host host;
  ASSERT_TRUE(host.set("stored", "value").ok());
  lock_default_collection();
  const std::string locked = "Couldn't access platform storage: the keyring is locked";
  EXPECT_EQ(body_of(host.get("stored")), locked);
  EXPECT_EQ(body_of(host.set("stored", "new")), locked);
  EXPECT_EQ(body_of(host.set("other", "new")), locked);
  EXPECT_EQ(body_of(host.remove("stored")), locked);
}

TEST(NoSecretService, EveryCommandNamesTheMissingStore) {
  Host host;
  for (const char* command :
       {"secure_storage_get", "secure_storage_set", "secure_storage_remove"}) {
    const Answer answer = host.call(command, {{"account", "k"}, {"value", "v"}});
    EXPECT_FALSE(answer.ok());
    EXPECT_EQ(body_of(answer), "No default store has been set, so cannot search or create entries");
  }
}

}  // namespace
}  // namespace quorvane
