// The capability table and the checks before a plugin call.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "answer_body.h"
#include "lib/capabilities.h"
#include "lib/ipc_router.h"

namespace quorvane {
namespace {

using nlohmann::json;

const std::string kIdp(kIdentityProviderOrigin);

// One row of a decision table: the call as the check sees it, and the verdict. The refusal text is
// compared whole, so a changed message fails the row as surely as a changed decision.
struct Decision {
  const char* name;
  std::string command;
  std::string window;
  bool local;
  json args;
  std::optional<std::string> refusal;  // nullopt: allowed
};

// Two tables run through the same check and differ in the link_click flag passed with them. Both
// the flag and the "user-link-click" mark in the arguments are needed to leave the provider's
// scope: the first table has the mark without the flag, the second has a row with the flag but no
// mark, and both are refused.
TEST(Capabilities, DecideWhichPluginCommandsAPageMayCall) {
  const std::vector<Decision> cases = {
      {"listening to events is granted", "plugin:event|listen", "main", true, json::object(),
       std::nullopt},
      {"the sign-in listener may start", "plugin:oauth|start", "main", true, json::object(),
       std::nullopt},
      {"the sign-in listener may stop", "plugin:oauth|cancel", "main", true, json::object(),
       std::nullopt},
      {"reading the window title is granted", "plugin:window|title", "main", true, json::object(),
       std::nullopt},
      {"the maximise toggle is in the window default set", "plugin:window|internal_toggle_maximize",
       "main", true, json::object(), std::nullopt},
      {"the page cannot hide its window", "plugin:window|hide", "main", true, json::object(),
       "Command plugin:window|hide not allowed by ACL"},
      {"the page cannot show its window", "plugin:window|show", "main", true, json::object(),
       "Command plugin:window|show not allowed by ACL"},
      {"start at login is never granted", "plugin:autostart|enable", "main", true, json::object(),
       "Command plugin:autostart|enable not allowed by ACL"},
      {"notifications are the host's alone", "plugin:notification|notify", "main", true,
       json::object(), "Command plugin:notification|notify not allowed by ACL"},
      {"opening paths is not granted", "plugin:opener|open_path", "main", true, json::object(),
       "Command plugin:opener|open_path not allowed by ACL"},
      {"a plugin that is not registered gets nothing", "plugin:os|hostname", "main", true,
       json::object(), "Command plugin:os|hostname not allowed by ACL"},
      {"core plugin names are written without core:", "plugin:core:event|listen", "main", true,
       json::object(), "Command plugin:core:event|listen not allowed by ACL"},
      {"another window gets nothing", "plugin:event|listen", "settings", true, json::object(),
       "Command plugin:event|listen not allowed by ACL"},
      {"a remote page gets nothing", "plugin:event|listen", "main", false, json::object(),
       "Command plugin:event|listen not allowed by ACL"},
      {"the identity provider's authorisation address may be opened", "plugin:opener|open_url",
       "main", true, json{{"url", kIdp + "/authorize?client_id=quorvane-api&state=x"}},
       std::nullopt},
      {"an address on another site is refused", "plugin:opener|open_url", "main", true,
       json{{"url", "https://example.com/"}}, "Not allowed to open url https://example.com/"},
      {"a host that only starts like the provider's is refused", "plugin:opener|open_url", "main",
       true, json{{"url", kIdp + ".evil.example/"}},
       "Not allowed to open url " + kIdp + ".evil.example/"},
      {"user info before another host is refused", "plugin:opener|open_url", "main", true,
       json{{"url", kIdp + "@evil.example/"}},
       "Not allowed to open url " + kIdp + "@evil.example/"},
      {"plain http to the provider is refused", "plugin:opener|open_url", "main", true,
       json{{"url", "http://id.quorvane.app/authorize"}},
       "Not allowed to open url http://id.quorvane.app/authorize"},
      {"a mail link is refused (the default URL set is not granted)", "plugin:opener|open_url",
       "main", true, json{{"url", "mailto:someone@example.com"}},
       "Not allowed to open url mailto:someone@example.com"},
      {"the bare origin without a path is refused", "plugin:opener|open_url", "main", true,
       json{{"url", kIdp}}, "Not allowed to open url " + kIdp},
      {"a page script's call with the link-click mark is refused", "plugin:opener|open_url", "main",
       true, json{{"url", "https://example.com/a?b#c"}, {"via", "user-link-click"}},
       "Not allowed to open url https://example.com/a?b#c"},
  };
  // Calls of the link-click script's own world (a user's real click).
  const std::vector<Decision> clicks = {
      {"a user's click on a comment link opens another site", "plugin:opener|open_url", "main",
       true, json{{"url", "https://example.com/a?b#c"}, {"via", "user-link-click"}}, std::nullopt},
      {"a clicked plain http link opens", "plugin:opener|open_url", "main", true,
       json{{"url", "http://example.com:8080/"}, {"via", "user-link-click"}}, std::nullopt},
      {"a clicked link of another scheme is refused", "plugin:opener|open_url", "main", true,
       json{{"url", "file:///etc/passwd"}, {"via", "user-link-click"}},
       "Not allowed to open url file:///etc/passwd"},
      {"a clicked mail link is refused", "plugin:opener|open_url", "main", true,
       json{{"url", "mailto:someone@example.com"}, {"via", "user-link-click"}},
       "Not allowed to open url mailto:someone@example.com"},
      {"a clicked link without a host is refused", "plugin:opener|open_url", "main", true,
       json{{"url", "https://:80/x"}, {"via", "user-link-click"}},
       "Not allowed to open url https://:80/x"},
      {"a clicked link outside a comment keeps the scope", "plugin:opener|open_url", "main", true,
       json{{"url", "https://example.com/"}}, "Not allowed to open url https://example.com/"},
      {"another mark does not widen the scope", "plugin:opener|open_url", "main", true,
       json{{"url", "https://example.com/"}, {"via", "script"}},
       "Not allowed to open url https://example.com/"},
  };
  // The flag comes in beside the row, not inside it, because it describes where the call came from
  // and is not something the page's arguments can say.
  const auto check = [](const Decision& c, bool link_click) {
    const Status allowed =
        check_plugin_call(access_control(), c.command, c.window, c.local, c.args, link_click);
    // Turns an allowed call into nullopt and a refused one into its text, so a single comparison
    // covers both verdict and message. The explicit std::optional gives the two branches of the
    // conditional a common type.
    EXPECT_EQ(allowed ? std::nullopt : std::optional<std::string>(allowed.error()), c.refusal)
        << c.name;
    // The code is read only on a refusal, since an allowed call has no error to classify.
    if (!allowed) {
      EXPECT_EQ(allowed.code(), ErrorCode::refused) << c.name;
    }
  };
  for (const auto& c : cases) check(c, false);
  for (const auto& c : clicks) check(c, true);
}

// Pins the whole grant table. Adding or dropping a grant on purpose means changing the total in
// both size checks and the count of its plugin in the map.
TEST(Capabilities, GrantsTheCoreDefaultsTheSignInListenerAndOpenUrlOnly) {
  const AccessControl& acl = access_control();
  std::map<std::string, int> per_plugin;
  std::set<std::string> keys;
  for (const auto& grant : acl.allowed) {
    EXPECT_TRUE(grant.local);
    EXPECT_EQ(grant.window_pattern, "main");
    keys.insert(grant.command_key);
    // For "plugin:window|title" the prefix is cut off to leave "window|title", and the part before
    // the bar, "window", is the counter's key. A key shorter than the prefix would make substr
    // throw and fail the test.
    const std::string rest = grant.command_key.substr(std::string("plugin:").size());
    per_plugin[rest.substr(0, rest.find('|'))] += 1;
  }
  EXPECT_EQ(acl.allowed.size(), 95u);
  // The set drops repeats, so one command granted twice would leave 95 grants but only 94 keys.
  EXPECT_EQ(keys.size(), 95u) << "a command is granted twice";
  // The counts add up to 95. Comparing whole maps also catches a plugin that should have no grant
  // at all, such as autostart or notification, because its extra key makes the maps differ.
  const std::map<std::string, int> expected = {
      {"app", 8},  {"event", 4},     {"image", 5}, {"menu", 22},   {"oauth", 2},  {"opener", 1},
      {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(per_plugin, expected);
  // With no denials in the table, the ACL refusals expected above rest on a missing grant. A
  // command added to the grants would therefore open up without anything else to stop it.
  EXPECT_TRUE(acl.denied.empty());
  // Fatal on a mismatch, because the next lines index the first scope.
  ASSERT_EQ(acl.scopes.size(), 1u);
  EXPECT_EQ(acl.scopes[0].allow, std::vector<std::string>{kIdp + "/*"});
  EXPECT_TRUE(acl.scopes[0].deny.empty());
}

// Checks what the plugins offer, which is wider than what is granted: core:window has 79 commands
// here but only 28 grants. Manifest keys carry the "core:" prefix, while command keys such as
// "plugin:window|title" do not.
TEST(Capabilities, ManifestsNameEveryCommandWithAnAllowAndADenyPermission) {
  const AccessControl& acl = access_control();
  // The map below also has 16 keys, so this size together with the lookup of each key rules out
  // both a missing and an unexpected manifest.
  EXPECT_EQ(acl.manifests.size(), 16u);
  const std::map<std::string, std::size_t> command_counts = {
      {"autostart", 3},     {"core", 0},          {"core:app", 16},    {"core:event", 4},
      {"core:image", 5},    {"core:menu", 22},    {"core:path", 8},    {"core:resources", 1},
      {"core:tray", 12},    {"core:webview", 18}, {"core:window", 79}, {"log", 1},
      {"notification", 17}, {"oauth", 2},         {"opener", 3},       {"os", 8}};
  for (const auto& [key, count] : command_counts) {
    // Must be fatal: at() on the next line would throw for a key that is not there.
    ASSERT_TRUE(acl.manifests.count(key)) << key;
    EXPECT_EQ(acl.manifests.at(key).commands.size(), count) << key;
  }
  const auto& autostart = acl.manifests.at("autostart").permissions();
  // Three commands give six names, the allow form before the deny form for each. The vectors are
  // compared in order, so a reordering of the manifest's commands fails here too.
  EXPECT_EQ(autostart,
            (std::vector<std::string>{"allow-disable", "deny-disable", "allow-enable",
                                      "deny-enable", "allow-is-enabled", "deny-is-enabled"}));
  // The permission exists in the manifest, yet the mail link row of the decision table shows that
  // its URLs are not granted. Existing and being granted are separate things.
  const auto opener = acl.manifests.at("opener").permissions();
  EXPECT_NE(std::find(opener.begin(), opener.end(), "allow-default-urls"), opener.end());
  // This manifest has no default set, so the loop below has nothing to go through for it.
  EXPECT_FALSE(acl.manifests.at("oauth").default_set.has_value());
  // Every default-set member names a permission of its own manifest (or another default set).
  for (const auto& [key, manifest] : acl.manifests) {
    const auto own = manifest.permissions();
    // A manifest without a default set yields an empty vector and is passed over.
    for (const auto& id : manifest.default_set.value_or(std::vector<std::string>{})) {
      // An id passes if it is one of the manifest's own permissions, or if the part before its
      // last colon is a manifest key. An id like "core:event:default" would be cut to
      // "core:event"; searching from the front would give just "core", which names a different
      // manifest.
      const bool known = std::find(own.begin(), own.end(), id) != own.end() ||
                         acl.manifests.count(id.substr(0, id.rfind(':')));
      EXPECT_TRUE(known) << key << " default " << id;
    }
  }
}

// The pattern must cover the whole text, not just its beginning, and a star may stand for nothing
// at all.
TEST(Capabilities, GlobStarMatchesAnyRest) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"https://a/*", "https://a/", true},
      {"https://a/*", "https://a/x/y?z", true},
      {"https://a/*", "https://a", false},
      {"https://a/*", "https://ab/", false},
      {"*", "", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

// Records what reaches the plugins, to show that refused calls never do.
class RecordingPlugins : public PluginHost {
 public:
  // Records the call before deciding on an answer, so a command it does not know still counts as
  // having arrived. Returning nullopt is how a host says it has no such command, which the router
  // turns into a "not found" text.
  std::optional<Answer> call_plugin(std::string_view command_key, const json& args) override {
    calls.emplace_back(command_key, args);
    if (command_key == "plugin:event|listen") return resolve("7");
    return std::nullopt;
  }
  // Kept in order of arrival, with the key copied out of the view so it stays valid after the call
  // returns.
  std::vector<std::pair<std::string, json>> calls;
};

// Sends four calls through the router, of which two must stop at the table. The proof is the
// record in the plugin host, not just the answers the page gets.
TEST(CallRouting, PluginCommandsPassTheTableBeforeReachingThePlugins) {
  RecordingPlugins plugins;
  StateRegistry registry;
  // The handle holds only the address, so the recorder has to outlive it.
  AppHandle app{&plugins};
  const CallOrigin main{"main", true};
  const json listen_args = {{"event", "oauth://url"}, {"target", {{"kind", "Any"}}}};

  const Answer listen = route_call(registry, app, main, "plugin:event|listen", listen_args);
  EXPECT_TRUE(listen.ok());
  EXPECT_EQ(body_of(listen), "7");

  const Answer hide = route_call(registry, app, main, "plugin:window|hide", json::object());
  EXPECT_EQ(body_of(hide), "Command plugin:window|hide not allowed by ACL");

  // The command itself is granted and only its URL lies outside the scope, so this shows that the
  // arguments are checked before the plugin is called as well.
  const Answer open = route_call(registry, app, main, "plugin:opener|open_url",
                                 json{{"url", "https://example.com/"}});
  EXPECT_EQ(body_of(open), "Not allowed to open url https://example.com/");

  // Granted, but this host has no such plugin command.
  const Answer title = route_call(registry, app, main, "plugin:window|title", json::object());
  EXPECT_FALSE(title.ok());
  EXPECT_EQ(body_of(title), "Command plugin:window|title not found");

  // Only the listen and title calls are on record; the hidden-window and URL calls left no trace.
  // Fatal on a mismatch because the entries are indexed next.
  ASSERT_EQ(plugins.calls.size(), 2u);
  EXPECT_EQ(plugins.calls[0].first, "plugin:event|listen");
  // The arguments arrive exactly as the page sent them, nested target included.
  EXPECT_EQ(plugins.calls[0].second, listen_args);
  EXPECT_EQ(plugins.calls[1].first, "plugin:window|title");
}

TEST(Capabilities, TellsAWebAddressWithAHost) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com", true},
      {"HTTPS://EXAMPLE.COM/x", true},
      {"http://user@example.com/", true},
      {"http://[::1]:8080/", true},
      {"https://", false},
      {"https://@/", false},
      {"https:///path", false},
      {"http://[]/", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"https://exa mple.com/", false},
      {"https://example.com/\n", false},
      {"https://example.com/\x7f", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_web_address(url), expected) << url;
}

}  // namespace
}  // namespace quorvane
