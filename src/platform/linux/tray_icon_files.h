// The tray icon's image files: the program's own PNGs written as a small icon theme.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"

namespace quorvane::platform::linux_backend {

// What the tray shows: an icon name, looked up in `theme_dir` first (empty: the desktop's theme).
struct TrayIconFiles {
  std::string icon_name;
  std::filesystem::path theme_dir;
  // The largest image written, for a notification's icon; empty when none was.
  std::filesystem::path largest_image{};
};

// The tray's own icon name and the standard themed icon used when no file of it can be written.
extern const std::string_view kTrayIconName;
extern const std::string_view kFallbackTrayIcon;

// The width of a square PNG image, read from its header; none for anything else.
std::optional<int> png_square_size(std::string_view bytes);

// Writes `pngs` as "<runtime_dir>/icons/hicolor/<n>x<n>/apps/<kTrayIconName>.png", one per size,
// which is where a StatusNotifier host looks up an icon name in the item's theme path. When none
// can be written, the page's `favicon.svg` from `assets` goes in that folder instead; when that
// fails too, or `runtime_dir` is not a private folder of this user, the tray asks the desktop's
// theme for kFallbackTrayIcon. Main thread, before the tray is built.
TrayIconFiles write_tray_icon_files(const std::vector<std::string>& pngs, const AssetSource& assets,
                                    const std::filesystem::path& runtime_dir);

}  // namespace quorvane::platform::linux_backend
