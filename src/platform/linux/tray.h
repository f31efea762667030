// Notification-area icons on libayatana-appindicator3 (StatusNotifierItem with a D-Bus menu).
#pragma once

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/tray.h"

namespace quorvane::platform::linux_backend {

// Main thread only. Menu texts are set as plain labels without mnemonics, which the D-Bus menu
// exports literally (underscores doubled, no markup).
class AppIndicatorTray final : public Tray {
 public:
  // The icons show `icon_name`, looked up in `icon_dir` first (empty: the icon theme only).
  AppIndicatorTray(std::string icon_name, std::filesystem::path icon_dir);
  ~AppIndicatorTray() override;
  AppIndicatorTray(const AppIndicatorTray&) = delete;
  AppIndicatorTray& operator=(const AppIndicatorTray&) = delete;

  bool has_icon(std::string_view id) const override;
  Status create_icon(std::string_view id, const std::vector<TrayMenuItem>& menu,
                     const std::string& tooltip, MenuHandler handler) override;
  Status update_icon(std::string_view id, const std::vector<TrayMenuItem>& menu,
                     const std::string& tooltip) override;
  void remove_icon(std::string_view id) override;

  // A click on the menu item `item_id` of the icon `id`: calls the icon's handler.
  void activate(std::string_view id, std::string_view item_id);

 private:
  // A menu destroyed (its items' handlers go with it) before its sunk reference is dropped.
  struct MenuDestroy {
    void operator()(GtkWidget* menu) const {
      if (menu == nullptr) return;
      gtk_widget_destroy(menu);
      g_object_unref(menu);
    }
  };
  using MenuPtr = std::unique_ptr<GtkWidget, MenuDestroy>;
  // The indicator is set passive before its last reference goes, so the desktop drops the item.
  struct IndicatorRelease {
    void operator()(AppIndicator* indicator) const {
      if (indicator == nullptr) return;
      app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(indicator);
    }
  };
  struct Icon {
    MenuPtr menu;  // declared first: released after the indicator that shows it
    std::unique_ptr<AppIndicator, IndicatorRelease> indicator;
    MenuHandler handler;
  };
  MenuPtr build_menu(const std::string& icon_id, const std::vector<TrayMenuItem>& items);

  std::string icon_name_;
  std::filesystem::path icon_dir_;
  std::map<std::string, Icon, std::less<>> icons_;
};

}  // namespace quorvane::platform::linux_backend
