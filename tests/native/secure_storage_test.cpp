// The secure-storage commands over a fake credential store: limits, absent credentials, the
// store that cannot be created, and failures passed on.
#include "secure_storage/secure_storage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "answer_body.h"
#include "fakes/fake_credential_store.h"
#include "lib/command_table.h"

namespace quorvane {
namespace {

using nlohmann::json;
using testing::FakeCredentialStore;

// Sends the secure-storage commands by name through the command table to a SecureStorage whose
// store comes from a factory in Host. The store is made by the first command that needs it or
// earlier by prepare(), and the factory records how often and on which thread that happened.
// Answers are compared as body text: JSON on success, the plain message on failure. The tests
// cover size limits, absent credentials, failing stores, a store made ahead of time, and arguments
// refused before a store is made.
std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// The command table over a fake credential store that the test can look into. The store may be
// made on another thread (prepare); `made_on` says which, `creating` can hold the making back.
struct Host {
  // Borrowed: the storage owns the store. It is null until the factory has run, and stays null
  // when the store is unavailable.
  FakeCredentialStore* store = nullptr;
  std::atomic<int> creations = 0;
  // Written by the thread that makes the store and not atomic, like `store`, so read both only
  // after a command has waited for the making to finish.
  std::thread::id made_on;
  // Left empty, it holds nothing back. Set it before prepare(), since the factory may read it on
  // another thread.
  std::shared_future<void> creating;
  // Declared after the fields the factory writes, so on destruction the storage goes before them.
  StateRegistry state;
  AppHandle app;

  explicit Host(bool store_available = true) {
    state.manage(std::make_unique<SecureStorage>(
        [this, store_available]() -> Result<std::unique_ptr<platform::CredentialStore>> {
          if (creating.valid()) creating.wait();
          // Counted before the availability check, so failed attempts count as well.
          ++creations;
          made_on = std::this_thread::get_id();
          if (!store_available) return fail("no Secret Service");
          auto created = std::make_unique<FakeCredentialStore>();
          // The raw pointer has to be taken before the next line moves the ownership away.
          store = created.get();
          return std::unique_ptr<platform::CredentialStore>(std::move(created));
        },
        [] {}));
  }
  SecureStorage& storage() { return *state.get<SecureStorage>(); }
  // Dereferences the handler's result directly, so the command must be one that the table knows.
  Answer call(std::string_view command, const json& args) {
    return *invoke_handler(state, app, command, args);
  }
};

// The 2560 counts the bytes of the UTF-16 form, two to a unit: 1280 units fit, and 1281 would need
// 2562 bytes.
constexpr std::string_view kTooLong =
    "Value of 'password encoded as UTF-16' is longer than the platform limit of 2560 chars";

TEST(SecureStorage, ValuesUpToTheLimitAreStoredAndLongerOnesRefusedUnwritten) {
  struct Case {
    const char* name;
    std::string value;
    bool stored;
  };
  // The cases separate UTF-16 units from UTF-8 bytes and from characters. 1280 Persian letters are
  // 2560 bytes of UTF-8 but 1280 units, so they fit; 641 emoji are 1282 units, and 1279 letters
  // with one emoji are 1281, so both are refused.
  const Case cases[] = {
      {"empty", "", true},
      {"1280 ASCII units", repeat("a", 1280), true},
      {"1281 ASCII units", repeat("a", 1281), false},
      {"1280 Persian letters (two bytes each)", repeat("\xD8\xB3", 1280), true},
      {"640 emoji (two units each)", repeat("\xF0\x9F\x98\x80", 640), true},
      {"641 emoji", repeat("\xF0\x9F\x98\x80", 641), false},
      {"1279 units and one emoji", repeat("a", 1279) + "\xF0\x9F\x98\x80", false},
  };
  for (const Case& c : cases) {
    Host host;
    // Stores a first value, so that a refused write can be seen to leave it in place.
    ASSERT_TRUE(host.call("secure_storage_set", {{"account", "k"}, {"value", "old"}}).ok());
    const Answer set = host.call("secure_storage_set", {{"account", "k"}, {"value", c.value}});
    EXPECT_EQ(set.ok(), c.stored) << c.name;
    EXPECT_EQ(body_of(set), c.stored ? "null" : std::string(kTooLong)) << c.name;
    const Answer got = host.call("secure_storage_get", {{"account", "k"}});
    ASSERT_TRUE(got.ok()) << c.name;
    // The body is a JSON string and has to be parsed before comparing. The empty value must come
    // back as "", distinct from the null of an absent credential.
    EXPECT_EQ(json::parse(body_of(got)), c.stored ? c.value : "old") << c.name;
  }
}

TEST(SecureStorage, AccountNamesAreLimitedTo513Characters) {
  Host host;
  const std::string longest = repeat("a", 513);
  EXPECT_TRUE(host.call("secure_storage_set", {{"account", longest}, {"value", "v"}}).ok());
  for (const char* command :
       {"secure_storage_get", "secure_storage_set", "secure_storage_remove"}) {
    // One argument object serves all three commands, because get and remove ignore the extra
    // `value`.
    const Answer answer = host.call(command, {{"account", repeat("a", 514)}, {"value", "v"}});
    EXPECT_FALSE(answer.ok()) << command;
    EXPECT_EQ(body_of(answer), "Value of 'user' is longer than the platform limit of 513 chars");
  }
  // Only the write with the 513-character name reached the store.
  EXPECT_EQ(host.store->writes, 1);
}

TEST(SecureStorage, AnAbsentCredentialReadsAsNullAndRemovesQuietly) {
  Host host;
  EXPECT_EQ(body_of(host.call("secure_storage_get", {{"account", "never"}})), "null");
  ASSERT_TRUE(host.call("secure_storage_set", {{"account", "k"}, {"value", "v"}}).ok());
  // The second round removes a credential that is already gone and must answer just like the
  // first.
  for (int i = 0; i < 2; ++i) {
    const Answer removed = host.call("secure_storage_remove", {{"account", "k"}});
    EXPECT_TRUE(removed.ok());
    EXPECT_EQ(body_of(removed), "null");
  }
  EXPECT_EQ(body_of(host.call("secure_storage_get", {{"account", "k"}})), "null");
}

TEST(SecureStorage, StoreFailuresReachThePageUnchanged) {
  for (const char* command :
       {"secure_storage_get", "secure_storage_set", "secure_storage_remove"}) {
    Host host;
    // The store is made on first use, so without this call `host.store` would still be null on the
    // next line.
    static_cast<void>(host.call("secure_storage_get", {{"account", "warm-up"}}));
    host.store->next_error = "Couldn't access platform storage: the keyring is locked";
    const Answer answer = host.call(command, {{"account", "k"}, {"value", "v"}});
    EXPECT_FALSE(answer.ok()) << command;
    EXPECT_EQ(body_of(answer), "Couldn't access platform storage: the keyring is locked")
        << command;
  }
}

TEST(SecureStorage, AStoreThatCannotBeCreatedIsTriedOnceAndNamedEveryTime) {
  Host host(/*store_available=*/false);
  for (const char* command : {"secure_storage_get", "secure_storage_set", "secure_storage_remove",
                              "secure_storage_get"}) {
    const Answer answer = host.call(command, {{"account", "k"}, {"value", "v"}});
    EXPECT_FALSE(answer.ok());
    // The factory's own text, "no Secret Service", is not what the caller sees; every command
    // gives this fixed message.
    EXPECT_EQ(body_of(answer), "No default store has been set, so cannot search or create entries");
  }
  // Four commands but one attempt: the failure is remembered, not retried.
  EXPECT_EQ(host.creations, 1);

  // No storage registered at all (a host that never ran setup) answers the same.
  StateRegistry empty;
  AppHandle app;
  const auto answer = invoke_handler(empty, app, "secure_storage_get", json{{"account", "k"}});
  EXPECT_EQ(answer->error(), std::string(kNoDefaultStore));
  EXPECT_EQ(answer->code(), ErrorCode::unavailable);
}

// Made beside the start, the store is the one every command then uses, made once and off the
// calling thread, and given the unlock handler on the calling thread; a command that comes
// while it is still being made waits for it.
TEST(SecureStorage, APreparedStoreIsMadeOnceOffTheCallingThread) {
  for (const bool held_back : {false, true}) {
    Host host;
    std::promise<void> release;
    if (held_back) host.creating = release.get_future().share();
    host.storage().prepare();
    // A second call while the first may still be making the store must not start another.
    host.storage().prepare();
    std::thread releasing;
    // The release needs its own thread, because the next command may block this one until the
    // store is made; a release placed after that command would never be reached.
    if (held_back) releasing = std::thread([&release] { release.set_value(); });
    EXPECT_EQ(body_of(host.call("secure_storage_get", {{"account", "k"}})), "null") << held_back;
    // Joined before the first ASSERT, since an early return with a joinable thread would end the
    // whole test program.
    if (releasing.joinable()) releasing.join();
    ASSERT_TRUE(host.call("secure_storage_set", {{"account", "k"}, {"value", "v"}}).ok());
    EXPECT_EQ(json::parse(body_of(host.call("secure_storage_get", {{"account", "k"}}))), "v");
    host.storage().prepare();
    EXPECT_EQ(host.creations, 1) << held_back;
    EXPECT_NE(host.made_on, std::this_thread::get_id()) << held_back;
    ASSERT_NE(host.store, nullptr);
    // The making happens elsewhere, but the handler must be handed over on the thread that issues
    // the commands.
    EXPECT_EQ(host.store->handler_given_on, std::this_thread::get_id()) << held_back;
  }

  // Prepared after the first command: nothing more is made.
  Host late;
  ASSERT_TRUE(late.call("secure_storage_get", {{"account", "k"}}).ok());
  late.storage().prepare();
  EXPECT_EQ(late.creations, 1);
  // With no prepare() beforehand, the command makes the store itself, on its own thread.
  EXPECT_EQ(late.made_on, std::this_thread::get_id());

  // A store that cannot be made is tried once and named by every command.
  Host missing(/*store_available=*/false);
  missing.storage().prepare();
  for (const char* command : {"secure_storage_get", "secure_storage_set", "secure_storage_get"}) {
    EXPECT_EQ(body_of(missing.call(command, {{"account", "k"}, {"value", "v"}})),
              std::string(kNoDefaultStore))
        << command;
  }
  // The failed attempt made by prepare() is the only one; the three commands do not try again.
  EXPECT_EQ(missing.creations, 1);
}

TEST(SecureStorage, ArgumentErrorsComeFromTheTableBeforeTheStoreIsReached) {
  Host host;
  const Answer missing = host.call("secure_storage_set", {{"account", "k"}});
  EXPECT_EQ(body_of(missing),
            "invalid args `value` for command `secure_storage_set`: command secure_storage_set "
            "missing required key value");
  const Answer wrong = host.call("secure_storage_get", {{"account", 5}});
  EXPECT_EQ(body_of(wrong),
            "invalid args `account` for command `secure_storage_get`: invalid type: integer, "
            "expected a string");
  // Both calls failed on their arguments, so the factory has not run even once.
  EXPECT_EQ(host.creations, 0);
  // An extra member is ignored.
  EXPECT_TRUE(host.call("secure_storage_get", {{"account", "k"}, {"value", "x"}}).ok());
}

}  // namespace
}  // namespace quorvane
