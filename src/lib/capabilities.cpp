// The built-in capability table: which plugin commands a page may call and with which URLs.
#include "lib/capabilities.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quorvane {
namespace {

using Names = std::vector<std::string>;

// Permission ids spell the command with dashes: "allow-" + "open_url" is "allow-open-url".
std::string permission_id(std::string_view action, std::string_view command) {
  std::string id = std::string(action) + std::string(command);
  // Because underscores become dashes, two commands of one plugin that differ only in that
  // character would share one permission id.
  std::replace(id.begin(), id.end(), '_', '-');
  return id;
}

// Gives bare ids in the order of `commands`, without the plugin's name; GrantBuilder::add puts the
// name in front when it expands a default set.
Names allow_all(const Names& commands) {
  Names ids;
  for (const auto& command : commands) ids.push_back(allow_permission(command));
  return ids;
}

// The default set comes before the full command list. nullopt says that the plugin has no default
// set at all; GrantBuilder::add treats that like an empty one.
PermissionManifest manifest(std::string plugin, std::optional<Names> default_set, Names commands,
                            std::vector<ScopedPermission> scoped = {}) {
  return {std::move(plugin), std::move(default_set), std::move(commands), std::move(scoped)};
}

// Lists the command names first, then makes one manifest per plugin, keyed by the plugin's name. A
// command has to stand in a manifest's command list to be grantable: a default set holds only ids,
// and an id that matches no listed command yields no grant.
std::map<std::string, PermissionManifest> build_manifests() {
  const Names app = {"app_hide",
                     "app_show",
                     "bundle_type",
                     "default_window_icon",
                     "exit",
                     "fetch_data_store_identifiers",
                     "identifier",
                     "name",
                     "register_listener",
                     "remove_data_store",
                     "remove_listener",
                     "set_app_theme",
                     "set_dock_visibility",
                     "supports_multiple_windows",
                     "framework_version",
                     "version"};
  // Half of the commands above. Those that hide or end the app, change its look or remove data,
  // such as `exit` and `remove_data_store`, are declared but stay out of the default.
  const Names app_default = {"version",           "name",
                             "framework_version", "identifier",
                             "bundle_type",       "register_listener",
                             "remove_listener",   "supports_multiple_windows"};
  const Names event = {"emit", "emit_to", "listen", "unlisten"};
  const Names image = {"new", "from_bytes", "from_path", "rgba", "size"};
  const Names menu = {"append",
                      "create_default",
                      "get",
                      "insert",
                      "is_checked",
                      "is_enabled",
                      "items",
                      "new",
                      "popup",
                      "prepend",
                      "remove",
                      "remove_at",
                      "set_accelerator",
                      "set_as_app_menu",
                      "set_as_help_menu_for_nsapp",
                      "set_as_window_menu",
                      "set_as_windows_menu_for_nsapp",
                      "set_checked",
                      "set_enabled",
                      "set_icon",
                      "set_text",
                      "text"};
  const Names path = {"resolve_directory", "resolve", "normalize", "join",
                      "dirname",           "extname", "basename",  "is_absolute"};
  const Names tray = {"get_by_id",
                      "new",
                      "remove_by_id",
                      "set_icon",
                      "set_icon_as_template",
                      "set_icon_with_as_template",
                      "set_menu",
                      "set_show_menu_on_left_click",
                      "set_temp_dir_path",
                      "set_title",
                      "set_tooltip",
                      "set_visible"};
  const Names webview = {"clear_all_browsing_data",
                         "create_webview",
                         "create_webview_window",
                         "get_all_webviews",
                         "internal_toggle_devtools",
                         "print",
                         "reparent",
                         "set_webview_auto_resize",
                         "set_webview_background_color",
                         "set_webview_focus",
                         "set_webview_position",
                         "set_webview_size",
                         "set_webview_zoom",
                         "webview_close",
                         "webview_hide",
                         "webview_position",
                         "webview_show",
                         "webview_size"};
  // Reading positions and sizes is in the default, and so is the devtools toggle; creating,
  // closing, moving or resizing a webview is not.
  const Names webview_default = {"get_all_webviews", "webview_position", "webview_size",
                                 "internal_toggle_devtools"};
  const Names window = {"activity_name",
                        "available_monitors",
                        "center",
                        "close",
                        "create",
                        "current_monitor",
                        "cursor_position",
                        "destroy",
                        "get_all_windows",
                        "hide",
                        "inner_position",
                        "inner_size",
                        "internal_toggle_maximize",
                        "is_always_on_top",
                        "is_closable",
                        "is_decorated",
                        "is_enabled",
                        "is_focused",
                        "is_fullscreen",
                        "is_maximizable",
                        "is_maximized",
                        "is_minimizable",
                        "is_minimized",
                        "is_resizable",
                        "is_visible",
                        "maximize",
                        "minimize",
                        "monitor_from_point",
                        "outer_position",
                        "outer_size",
                        "primary_monitor",
                        "request_user_attention",
                        "scale_factor",
                        "scene_identifier",
                        "set_always_on_bottom",
                        "set_always_on_top",
                        "set_background_color",
                        "set_badge_count",
                        "set_badge_label",
                        "set_closable",
                        "set_content_protected",
                        "set_cursor_grab",
                        "set_cursor_icon",
                        "set_cursor_position",
                        "set_cursor_visible",
                        "set_decorations",
                        "set_effects",
                        "set_enabled",
                        "set_focus",
                        "set_focusable",
                        "set_fullscreen",
                        "set_fullscreen_on_monitor",
                        "set_icon",
                        "set_ignore_cursor_events",
                        "set_max_size",
                        "set_maximizable",
                        "set_min_size",
                        "set_minimizable",
                        "set_overlay_icon",
                        "set_position",
                        "set_progress_bar",
                        "set_resizable",
                        "set_shadow",
                        "set_simple_fullscreen",
                        "set_size",
                        "set_size_constraints",
                        "set_skip_taskbar",
                        "set_theme",
                        "set_title",
                        "set_title_bar_style",
                        "set_visible_on_all_workspaces",
                        "show",
                        "start_dragging",
                        "start_resize_dragging",
                        "theme",
                        "title",
                        "toggle_maximize",
                        "unmaximize",
                        "unminimize"};
  // The queries plus `internal_toggle_maximize`. Commands such as `close`, `set_title` and
  // `start_dragging` are declared in `window` but need a reference of their own before a page may
  // call them.
  const Names window_default = {"get_all_windows",    "scale_factor",
                                "inner_position",     "outer_position",
                                "inner_size",         "outer_size",
                                "is_fullscreen",      "is_minimized",
                                "is_maximized",       "is_focused",
                                "is_decorated",       "is_resizable",
                                "is_maximizable",     "is_minimizable",
                                "is_closable",        "is_visible",
                                "is_enabled",         "title",
                                "current_monitor",    "primary_monitor",
                                "monitor_from_point", "available_monitors",
                                "cursor_position",    "theme",
                                "is_always_on_top",   "activity_name",
                                "scene_identifier",   "internal_toggle_maximize"};
  const Names notification = {"batch",
                              "cancel",
                              "check_permissions",
                              "create_channel",
                              "delete_channel",
                              "get_active",
                              "get_pending",
                              "is_permission_granted",
                              "list_channels",
                              "notify",
                              "permission_state",
                              "register_action_types",
                              "register_listener",
                              "remove_active",
                              "remove_listener",
                              "request_permission",
                              "show"};
  const Names os = {"arch",   "exe_extension", "family",   "hostname",
                    "locale", "os_type",       "platform", "version"};

  std::map<std::string, PermissionManifest> manifests;
  const auto add = [&](PermissionManifest m) {
    // Copied before `m` is moved from in the next line. emplace keeps an entry that is already
    // there, so a second manifest for the same plugin would be dropped without notice.
    std::string key = m.plugin;
    manifests.emplace(std::move(key), std::move(m));
  };
  add(manifest("autostart", Names{"allow-enable", "allow-disable", "allow-is-enabled"},
               {"disable", "enable", "is_enabled"}));
  // Has no commands of its own. Its default set names the default sets of other manifests, and the
  // colon in each member tells GrantBuilder::add to follow it as a full reference.
  add(manifest("core",
               Names{"core:path:default", "core:event:default", "core:window:default",
                     "core:webview:default", "core:app:default", "core:image:default",
                     "core:resources:default", "core:menu:default", "core:tray:default"},
               {}));
  add(manifest("core:app", allow_all(app_default), app));
  add(manifest("core:event", allow_all({"listen", "unlisten", "emit", "emit_to"}), event));
  add(manifest("core:image", allow_all(image), image));
  add(manifest("core:menu", allow_all(menu), menu));
  add(manifest("core:path", allow_all(path), path));
  add(manifest("core:resources", Names{"allow-close"}, {"close"}));
  add(manifest("core:tray", allow_all(tray), tray));
  add(manifest("core:webview", allow_all(webview_default), webview));
  add(manifest("core:window", allow_all(window_default), window));
  add(manifest("log", Names{"allow-log"}, {"log"}));
  add(manifest("notification", allow_all(notification), notification));
  // Without a default set the reference "oauth:default" grants nothing, so build_access_control
  // names both commands one by one.
  add(manifest("oauth", std::nullopt, {"cancel", "start"}));
  // `open_path` is declared but is not part of the default set. The last argument adds a
  // permission that carries URL patterns instead of standing for a command; permissions() lists
  // its id after the allow and deny pairs.
  add(manifest("opener", Names{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"},
               {"open_path", "open_url", "reveal_item_in_dir"},
               {{"allow-default-urls", {"mailto:*", "tel:*", "http://*", "https://*"}}}));
  // `hostname` is the one command of `os` left out of the default set.
  add(manifest("os",
               Names{"allow-arch", "allow-exe-extension", "allow-family", "allow-locale",
                     "allow-os-type", "allow-platform", "allow-version"},
               os));
  return manifests;
}

// Turns permission references of the main window's capability into command grants.
class GrantBuilder {
 public:
  // Keeps only a reference, so the manifests have to outlive the builder.
  explicit GrantBuilder(const std::map<std::string, PermissionManifest>& manifests)
      : manifests_(manifests) {}

  // Expands one reference into `grants`, calling itself for default sets. "core:default" leads to
  // "core:window:default", that to "core:window:allow-title", and that to the grant
  // "plugin:window|title". `scope` is handed down unchanged, so each grant that comes out of one
  // reference shares it; null means no limit on the arguments.
  void add(std::string_view reference, const CommandScope* scope = nullptr) {
    // The last colon splits, because plugin names may hold one themselves: "core:window:default"
    // is the plugin "core:window" with the id "default".
    const std::size_t colon = reference.rfind(':');
    const std::string plugin(reference.substr(0, colon));
    const std::string_view id = reference.substr(colon + 1);
    const auto it = manifests_.find(plugin);
    // An unknown plugin adds nothing and reports nothing; a misspelt reference shows up only
    // later, as a refused call.
    if (it == manifests_.end()) return;
    const PermissionManifest& m = it->second;
    if (id == "default") {
      for (const auto& member : m.default_set.value_or(Names{})) {
        // A member with a colon is already a full reference. A bare id such as "allow-title"
        // belongs to this plugin and gets its name in front.
        if (member.find(':') != std::string::npos) {
          add(member, scope);
        } else {
          add(std::string(plugin).append(":").append(member), scope);
        }
      }
      return;
    }
    for (const auto& command : m.commands) {
      // Compares with the id spelled from each declared command, so an id outside the manifest, or
      // one that starts with "deny-", adds no grant here.
      if (allow_permission(command) != id) continue;
      // The command key drops the "core:" prefix, five characters long: "core:window" becomes
      // "window", while "opener" stays as it is.
      const std::string name = plugin.rfind("core:", 0) == 0 ? plugin.substr(5) : plugin;
      std::string grant = "plugin:";
      grant.append(name).append("|").append(command);
      // The grant holds for local pages in the window labelled "main"; that pattern has no star,
      // so no other label matches. The scope is a borrowed pointer and must live as long as the
      // grant.
      grants.push_back({std::move(grant), true, "main", scope});
    }
  }

  std::vector<CommandGrant> grants;

 private:
  const std::map<std::string, PermissionManifest>& manifests_;
};

AccessControl build_access_control() {
  AccessControl acl;
  acl.manifests = build_manifests();
  // Added before the grants are built, since the grant for `open_url` stores the address of this
  // entry. A scope added after that point could move the entry and leave the pointer dangling. The
  // slash before the star ends the host, so a longer host name that merely begins with the origin
  // does not match.
  acl.scopes.push_back(
      {"plugin:opener|open_url", {std::string(kIdentityProviderOrigin) + "/*"}, {}});
  GrantBuilder builder(acl.manifests);
  // Only these references give the page anything. Plugins such as `log`, `notification` and `os`
  // have a manifest but no reference here, so find_grant finds no grant for them.
  builder.add("core:default");
  builder.add("oauth:allow-start");
  builder.add("oauth:allow-cancel");
  builder.add("opener:allow-open-url", &acl.scopes.front());
  acl.allowed = std::move(builder.grants);
  return acl;
}

}  // namespace

// Lists an allow and a deny id for each command, then the scoped ids: a plugin with the single
// command `log` gives "allow-log" and "deny-log".
std::vector<std::string> PermissionManifest::permissions() const {
  std::vector<std::string> ids;
  for (const auto& command : commands) {
    ids.push_back(allow_permission(command));
    ids.push_back(deny_permission(command));
  }
  for (const auto& permission : scoped) ids.push_back(permission.id);
  return ids;
}

std::string allow_permission(std::string_view command) { return permission_id("allow-", command); }

std::string deny_permission(std::string_view command) { return permission_id("deny-", command); }

const AccessControl& access_control() {
  // Built on the first call, which C++ makes safe across threads, and kept until the program ends.
  // Grants point into its scopes, so callers should hold the reference; a copy's grants would
  // still point at the scopes of this object.
  static const AccessControl acl = build_access_control();
  return acl;
}

// True when the pattern covers the whole text, byte for byte and with case. A star stands for any
// run of characters, the empty run and slashes included; no other character is special.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point: linear enough for short patterns.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star is tested before the plain comparison, so a star in the text cannot use it up as
      // an ordinary character. At first it matches nothing, and `resume` notes where its run would
      // begin.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star takes one more character and matching restarts behind it.
      // With "*ab" and "aab" the first try fails at the second "a"; the star then takes the first
      // "a" and the rest fits.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left over match the empty run; any other leftover means that the text ended too soon.
  return p == pattern.size();
}

// Gives a pointer into `acl`, valid only as long as `acl` is neither destroyed nor changed, or
// null when nothing matches. Command, window and the local flag must all fit.
const CommandGrant* find_grant(const AccessControl& acl, std::string_view command_key,
                               std::string_view window_label, bool local) {
  const auto matches = [&](const CommandGrant& grant) {
    return grant.command_key == command_key && grant.local == local &&
           glob_match(grant.window_pattern, window_label);
  };
  // Denials are searched first, so one of them outweighs any number of matching allowed grants.
  for (const auto& grant : acl.denied) {
    if (matches(grant)) return nullptr;
  }
  for (const auto& grant : acl.allowed) {
    // The first match decides, and with it the scope that applies; a later grant for the same
    // command with a wider scope has no effect.
    if (matches(grant)) return &grant;
  }
  return nullptr;
}

bool scope_allows(const CommandScope& scope, std::string_view url) {
  const auto hit = [&](const std::string& pattern) { return glob_match(pattern, url); };
  // At least one allow pattern must match and no deny pattern may. An empty allow list therefore
  // refuses every URL.
  return std::any_of(scope.allow.begin(), scope.allow.end(), hit) &&
         std::none_of(scope.deny.begin(), scope.deny.end(), hit);
}

// Tests the form of an address only: an http or https scheme, no blanks or control characters, and
// a host that is not empty. It does not look the host up or check the port number.
bool is_web_address(std::string_view url) {
  std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme != "http" && scheme != "https") return false;
  // As unsigned char, the bytes of non-ASCII characters are above 0x20 and pass; as signed values
  // they would be negative and refused.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  std::string_view authority = url.substr(colon + 3);
  // The authority ends at the first slash, question mark or hash. Without one, find_first_of gives
  // npos and the rest of the address is kept.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.empty()) return false;
  // Drops the user part before the host is sought, as its colon would otherwise be taken for the
  // port's: "user:pw@host:80" leaves "host:80".
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  // The host ends where the port begins; a bracketed IPv6 host keeps its colons.
  if (authority.empty()) return false;
  // For "[::1]:8080" the bracket closes at 4, so the host is the first 5 characters. If it never
  // closes, npos + 1 wraps to 0 and the empty host is refused; ":80" ends the same way. An address
  // without a port gives npos, which keeps the whole authority.
  const std::size_t port = authority.front() == '[' ? authority.find(']') + 1 : authority.find(':');
  const std::string_view host = authority.substr(0, port);
  return !host.empty() && host != "[]";
}

bool is_user_link_click(const nlohmann::json& args) {
  // end() stands for "not found" when `args` is no object, so the next line handles both cases
  // with one test. The type check there must precede get, which throws on a value that is no
  // string.
  const auto via = args.is_object() ? args.find("via") : args.end();
  return via != args.end() && via->is_string() && via->get<std::string>() == kUserLinkClick;
}

// Decides in two steps: the command needs a grant for this window, and `open_url` must also pass
// its scope. Other commands, and a grant without a scope, pass on the grant alone.
Status check_plugin_call(const AccessControl& acl, std::string_view command_key,
                         std::string_view window_label, bool local, const nlohmann::json& args,
                         bool link_click) {
  const CommandGrant* grant = find_grant(acl, command_key, window_label, local);
  if (grant == nullptr) {
    return fail(ErrorCode::refused, "Command " + std::string(command_key) + " not allowed by ACL");
  }
  if (grant->scope != nullptr && command_key == "plugin:opener|open_url") {
    const auto url = args.is_object() ? args.find("url") : args.end();
    // A missing `url` or one that is no string becomes an empty address, which fails both tests
    // below and is refused rather than throwing.
    const std::string address =
        url != args.end() && url->is_string() ? url->get<std::string>() : std::string();
    // An address outside the scope still passes for a click on a link, but only if the caller's
    // flag and the page's own `via` argument both say so and the address is http or https. A
    // "mailto:" address is thus refused even on a click.
    if (!scope_allows(*grant->scope, address) &&
        !(link_click && is_user_link_click(args) && is_web_address(address))) {
      return fail(ErrorCode::refused, "Not allowed to open url " + address);
    }
  }
  return done();
}

// Builds the policy as one line, its directives parted by semicolons. Only the two origins named
// under connect-src can be reached besides the page's own, so a new server must be added there.
// base-uri, form-action and frame-ancestors are spelled out because they do not fall back to
// default-src.
std::string content_security_policy() {
  // Images stay open to data: and blob: addresses, which the page makes itself; style attributes
  // need no 'unsafe-inline' because React writes styles through the CSS object model.
  return "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; "
         "img-src 'self' data: blob:; connect-src 'self' " +
         std::string(kSyncServerOrigin) + " " + std::string(kIdentityProviderOrigin) +
         "; frame-src 'none'; child-src 'none'; worker-src 'none'; object-src 'none'; "
         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace quorvane
