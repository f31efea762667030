// The credential commands on the real Secret Service: run by ctest inside a session bus of its
// own with an unlocked gnome-keyring (tests/support/with-keyring.sh), or with no service at all.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "answer_body.h"
#include "keyring_control.h"
#include "lib/command_table.h"
#include "linux/main_context.h"
#include "platform/linux/secret_credential_store.h"
#include "secure_storage/secure_storage.h"

namespace quorvane {
namespace {

using nlohmann::json;

// `prepared`: the store is made on a thread of its own, as the program's setup makes it.
struct Host {
  StateRegistry state;
  AppHandle app;
  int unlocks = 0;
  explicit Host(bool prepared = false) {
    auto storage = std::make_unique<SecureStorage>(
        platform::linux_backend::SecretCredentialStore::open, [this] { ++unlocks; });
    if (prepared) storage->prepare();
    state.manage(std::move(storage));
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

void lock() {
  const auto error = keyring::lock_default_collection();
  ASSERT_FALSE(error) << *error;
}

void unlock() {
  const auto error = keyring::unlock_default_collection("test");
  ASSERT_FALSE(error) << *error;
}

TEST(LockedKeyring, EveryCommandSaysSoAndNothingPrompts) {
  Host host(/*prepared=*/true);
  ASSERT_TRUE(host.set("stored", "value").ok());
  lock();
  const std::string locked = "Couldn't access platform storage: the keyring is locked";
  EXPECT_EQ(body_of(host.get("stored")), locked);
  EXPECT_EQ(body_of(host.set("stored", "new")), locked);
  EXPECT_EQ(body_of(host.set("other", "new")), locked);
  EXPECT_EQ(body_of(host.remove("stored")), locked);
}

void expect_unlock_told_once(bool prepared) {
  Host host(prepared);
  ASSERT_TRUE(host.set("stored", "value").ok());
  lock();
  unlock();
  EXPECT_EQ(json::parse(body_of(host.get("stored"))), "value");

  lock();
  EXPECT_FALSE(host.get("stored").ok());
  EXPECT_EQ(host.unlocks, 0);
  unlock();
  ASSERT_TRUE(testing::spin_until([&] { return host.unlocks > 0; })) << "no unlock was told";
  EXPECT_EQ(json::parse(body_of(host.get("stored"))), "value");

  // Locked and unlocked again with no command in between: nothing to tell. A later locked
  // report and unlock are told again, exactly once more.
  lock();
  unlock();
  lock();
  EXPECT_FALSE(host.set("other", "v").ok());
  unlock();
  ASSERT_TRUE(testing::spin_until([&] { return host.unlocks > 1; }));
  // Whatever the bus still holds comes in before the count is read.
  testing::spin_until([] { return !g_main_context_pending(nullptr); });
  EXPECT_EQ(host.unlocks, 2);
  EXPECT_TRUE(host.remove("stored").ok());
}

// The desktop unlocks the keyring while the program runs: a store that reported it locked says
// so once, and only then; one that reported nothing stays quiet. Also when the store was made
// on another thread: the unlock is still told on this one.
TEST(UnlockedKeyring, AStoreThatReportedItLockedTellsOfTheUnlockOnce) {
  // libsecret keeps one service per process: the one made on the other thread comes first.
  for (const bool prepared : {true, false}) {
    SCOPED_TRACE(prepared ? "made on a thread of its own" : "made at the first command");
    expect_unlock_told_once(prepared);
  }
}

TEST(NoSecretService, EveryCommandNamesTheMissingStore) {
  for (const bool prepared : {true, false}) {
    Host host(prepared);
    for (const char* command :
         {"secure_storage_get", "secure_storage_set", "secure_storage_remove"}) {
      const Answer answer = host.call(command, {{"account", "k"}, {"value", "v"}});
      EXPECT_FALSE(answer.ok()) << prepared;
      EXPECT_EQ(body_of(answer),
                "No default store has been set, so cannot search or create entries")
          << prepared;
    }
  }
}

}  // namespace
}  // namespace quorvane
