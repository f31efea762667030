// The notification-area icon with its menu, present while background reminders are on.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quorvane::platform {

struct TrayMenuItem {
  std::string id;    // reported to the menu handler
  std::string text;  // shown as it stands, never read as markup or mnemonics
};

// Icons by id, at most one per id. Main thread only; the menu handler runs there too.
class Tray {
 public:
  using MenuHandler = std::function<void(std::string_view item_id)>;
  virtual ~Tray() = default;
  virtual bool has_icon(std::string_view id) const = 0;
  // Each: done, or the error text.
  virtual Status create_icon(std::string_view id, const std::vector<TrayMenuItem>& menu,
                             const std::string& tooltip, MenuHandler handler) = 0;
  // Replaces the menu, then the tooltip, of an existing icon; its handler stays.
  virtual Status update_icon(std::string_view id, const std::vector<TrayMenuItem>& menu,
                             const std::string& tooltip) = 0;
  // Removing an icon that does not exist does nothing.
  virtual void remove_icon(std::string_view id) = 0;
};

}  // namespace quorvane::platform
