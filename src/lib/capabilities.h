// The permission model for "plugin:" calls: manifests, grants, scopes and the check before a call.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Built-in origins of the product's services, kept in this one place; the page uses the same.
inline constexpr std::string_view kIdentityProviderOrigin = "https://id.quorvane.app";
inline constexpr std::string_view kSyncServerOrigin = "https://sync.quorvane.app";

// A permission that names no command but carries URL patterns.
struct ScopedPermission {
  std::string id;
  std::vector<std::string> urls;
};

// The permission vocabulary of one plugin: "allow-<cmd>" and "deny-<cmd>" for each command
// ("_" written as "-"), plus scoped permissions.
struct PermissionManifest {
  std::string plugin;
  std::optional<std::vector<std::string>> default_set;
  std::vector<std::string> commands;
  std::vector<ScopedPermission> scoped;

  std::vector<std::string> permissions() const;
};

struct CommandScope {
  std::string command_key;
  std::vector<std::string> allow;  // URL globs; "*" matches any rest
  std::vector<std::string> deny;
};

struct CommandGrant {
  std::string command_key;     // "plugin:<plugin>|<command>"
  bool local = true;           // for the program's own pages; remote pages get nothing
  std::string window_pattern;  // glob over the window label
  const CommandScope* scope = nullptr;
};

struct AccessControl {
  std::map<std::string, PermissionManifest> manifests;  // by plugin key, in key order
  std::vector<CommandGrant> allowed;
  std::vector<CommandGrant> denied;
  std::vector<CommandScope> scopes;
};

// The built-in table. Read-only, any thread.
const AccessControl& access_control();

// "allow-" + command with "_" as "-"; likewise "deny-".
std::string allow_permission(std::string_view command);
std::string deny_permission(std::string_view command);

// Glob where "*" matches any run of characters (also none) and every other byte itself.
bool glob_match(std::string_view pattern, std::string_view text);

// The grant that lets a page call `command_key`, or nullptr.
const CommandGrant* find_grant(const AccessControl& acl, std::string_view command_key,
                               std::string_view window_label, bool local);

// Whether a scope lets `url` through: some allow entry matches and no deny entry does.
bool scope_allows(const CommandScope& scope, std::string_view url);

// The refusal text for one "plugin:" call, or nullopt when it may run: the grant for the
// calling window and page, then the command's scope (open_url reads `url` from `args`).
std::optional<std::string> check_plugin_call(const AccessControl& acl, std::string_view command_key,
                                             std::string_view window_label, bool local,
                                             const nlohmann::json& args);

}  // namespace quorvane
