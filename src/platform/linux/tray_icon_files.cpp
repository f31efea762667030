// The tray icon's image files.
#include "platform/linux/tray_icon_files.h"

#include <algorithm>

#include <array>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/linux/paths.h"

namespace quorvane::platform::linux_backend {

// The header's extern declaration gives these constants external linkage; a namespace-scope const
// would otherwise be private to this source file.
const std::string_view kTrayIconName = "quorvane-reminders";
const std::string_view kFallbackTrayIcon = "appointment-soon";

namespace {

// Creates missing parent folders and replaces an existing file. After a failed write a partial
// file may remain.
bool write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the stream is tested, because buffered bytes may reach the disk only now and a
  // full disk would show only here.
  out.close();
  return static_cast<bool>(out);
}

// Most significant byte first: 00 00 01 00 gives 256. The caller makes sure that four bytes exist
// at `at`.
std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Names the sizes written, so a host that takes the folder as a theme of its own finds them even
// where the desktop has no hicolor theme installed.
std::string theme_index(const std::vector<int>& sizes) {
  std::string directories;
  std::string sections;
  for (int size : sizes) {
    const std::string dir = std::to_string(size) + "x" + std::to_string(size) + "/apps";
    // Sizes 16 and 32 give "16x16/apps,32x32/apps", and each entry gets a section of the same name
    // below.
    directories += (directories.empty() ? "" : ",") + dir;
    sections += "\n[" + dir + "]\nSize=" + std::to_string(size) + "\nType=Fixed\n";
  }
  return "[Icon Theme]\nName=Hicolor\nDirectories=" + directories + "\n" + sections;
}

}  // namespace

std::optional<int> png_square_size(std::string_view bytes) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // Signature, then the IHDR chunk: length, type, width, height.
  if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR")
    return std::nullopt;
  // The length check above covers both reads: the height ends at byte 20 + 4 = 24.
  const std::uint32_t width = read_be32(bytes, 16);
  const std::uint32_t height = read_be32(bytes, 20);
  // 48 by 48 gives 48, while 48 by 32 or a zero width gives none. The upper limit also keeps the
  // cast to int in range.
  if (width == 0 || width != height || width > 4096) return std::nullopt;
  return static_cast<int>(width);
}

TrayIconFiles write_tray_icon_files(const std::vector<std::string>& pngs, const AssetSource& assets,
                                    const std::filesystem::path& runtime_dir) {
  // The tray reads what is written here: never into a folder another user could fill.
  if (Status folder = make_private_folder(runtime_dir); !folder) {
    std::fprintf(stderr, "warning: the tray's icon files are not written: %s\n",
                 folder.error().c_str());
    return {std::string(kFallbackTrayIcon), {}};
  }
  const std::filesystem::path theme_dir = runtime_dir / "icons";
  const std::string file_name = std::string(kTrayIconName) + ".png";
  std::vector<int> written;
  for (const std::string& png : pngs) {
    std::optional<int> size = png_square_size(png);
    if (!size) continue;
    const std::string dir = std::to_string(*size) + "x" + std::to_string(*size);
    // A size counts only once its file is written, so the index and the largest image are built
    // from files that exist.
    if (write_file(theme_dir / "hicolor" / dir / "apps" / file_name, png)) written.push_back(*size);
  }
  // The index comes last, as it lists the sizes that succeeded. If it cannot be written, the PNGs
  // stay on disk but the SVG is tried instead.
  if (!written.empty() && write_file(theme_dir / "hicolor" / "index.theme", theme_index(written))) {
    const int largest = *std::max_element(written.begin(), written.end());
    const std::string dir = std::to_string(largest) + "x" + std::to_string(largest);
    // The theme path is the folder above "hicolor", not "hicolor" itself.
    return {std::string(kTrayIconName), theme_dir,
            theme_dir / "hicolor" / dir / "apps" / file_name};
  }

  if (assets) {
    // The SVG has no pixel size, so it goes straight into theme_dir, with no size folder or index
    // entry.
    if (Result<ServedAsset> svg = assets("favicon.svg");
        svg && write_file(theme_dir / (std::string(kTrayIconName) + ".svg"), svg.value().bytes))
      return {std::string(kTrayIconName), theme_dir,
              theme_dir / (std::string(kTrayIconName) + ".svg")};
  }
  return {std::string(kFallbackTrayIcon), {}};
}

}  // namespace quorvane::platform::linux_backend
