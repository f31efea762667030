// The appindicator backend of the tray: icons, their menus and the menu's activations.
#include "platform/linux/tray.h"

#include <memory>
#include <utility>

namespace quorvane::platform::linux_backend {
namespace {

// What one menu item reports; freed with the item's signal connection.
struct ItemTarget {
  // Not owned. The menus that hold these targets live in the tray's own icons_, so they are
  // destroyed with the tray and no target outlives it.
  AppIndicatorTray* tray;
  // Copies, so a click long after build_menu has returned still has its ids; the icon is looked up
  // again by id at each click.
  std::string icon_id;
  std::string item_id;
};

}  // namespace

AppIndicatorTray::AppIndicatorTray(std::string icon_name, std::filesystem::path icon_dir)
    : icon_name_(std::move(icon_name)), icon_dir_(std::move(icon_dir)) {}

// Destroying icons_ does the cleanup: each Icon drops its handler, then its indicator, then its
// menu, the reverse of their declaration.
AppIndicatorTray::~AppIndicatorTray() = default;

bool AppIndicatorTray::has_icon(std::string_view id) const {
  return icons_.find(id) != icons_.end();
}

AppIndicatorTray::MenuPtr AppIndicatorTray::build_menu(const std::string& icon_id,
                                                       const std::vector<TrayMenuItem>& items) {
  // A new GTK widget starts with a floating reference; sinking it gives MenuPtr a real one, which
  // MenuDestroy later drops.
  MenuPtr menu(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  for (const TrayMenuItem& item : items) {
    // A plain label: the page's text is never read as a mnemonic or as markup.
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(widget), FALSE);
    // The signal connection owns the target: its destroy callback deletes it once the item's
    // handler is gone, so nothing here frees it.
    auto* target = new ItemTarget{this, icon_id, item.id};
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          auto* t = static_cast<ItemTarget*>(data);
          t->tray->activate(t->icon_id, t->item_id);
        }),
        target, [](gpointer data, GClosure*) { delete static_cast<ItemTarget*>(data); },
        static_cast<GConnectFlags>(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), widget);
    gtk_widget_show(widget);
  }
  return menu;
}

Status AppIndicatorTray::create_icon(std::string_view id, const std::vector<TrayMenuItem>& menu,
                                     const std::string& tooltip, MenuHandler handler) {
  // For an id already in use only the menu and the tooltip change; the handler passed in is
  // dropped and the first one stays.
  if (has_icon(id)) return update_icon(id, menu, tooltip);
  const std::string icon_id(id);
  AppIndicator* indicator =
      icon_dir_.empty() ? app_indicator_new(icon_id.c_str(), icon_name_.c_str(),
                                            APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
                        : app_indicator_new_with_path(icon_id.c_str(), icon_name_.c_str(),
                                                      APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                      icon_dir_.c_str());
  if (indicator == nullptr) return fail("the tray icon could not be created");
  Icon icon;
  icon.indicator.reset(indicator);
  icon.menu = build_menu(icon_id, menu);
  icon.handler = std::move(handler);
  app_indicator_set_menu(indicator, GTK_MENU(icon.menu.get()));
  app_indicator_set_title(indicator, tooltip.c_str());
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  // Moving the Icon moves only its pointers, so the indicator keeps showing the same menu widget.
  icons_.emplace(icon_id, std::move(icon));
  return done();
}

Status AppIndicatorTray::update_icon(std::string_view id, const std::vector<TrayMenuItem>& menu,
                                     const std::string& tooltip) {
  auto it = icons_.find(id);
  if (it == icons_.end()) return fail("no tray icon " + std::string(id));
  Icon& icon = it->second;
  // The old menu goes only once the indicator shows the new one.
  MenuPtr old_menu = std::exchange(icon.menu, build_menu(it->first, menu));
  // Until this call the indicator still refers to the old menu, which old_menu keeps alive until
  // the function returns.
  app_indicator_set_menu(icon.indicator.get(), GTK_MENU(icon.menu.get()));
  app_indicator_set_title(icon.indicator.get(), tooltip.c_str());
  return done();
}

void AppIndicatorTray::remove_icon(std::string_view id) {
  auto it = icons_.find(id);
  if (it == icons_.end()) return;
  // Erasing the entry is enough: the deleters set the indicator passive and destroy the menu. An
  // unknown id has already returned above.
  icons_.erase(it);
}

// An icon that is gone or has no handler makes the click a no-op. The item id is passed on as
// given, without a check against the menu.
void AppIndicatorTray::activate(std::string_view id, std::string_view item_id) {
  auto it = icons_.find(id);
  if (it == icons_.end() || !it->second.handler) return;
  // A copy: the handler may remove or rebuild this very icon.
  MenuHandler handler = it->second.handler;
  handler(item_id);
}

}  // namespace quorvane::platform::linux_backend
