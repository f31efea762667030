// The tray icon's files on a real file system, and GTK's icon lookup over them.
#include "platform/linux/tray_icon_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/temp_dir.h"
#include "platform/linux/gobject.h"

namespace quorvane::platform::linux_backend {
namespace {

using quorvane::testing::TempDir;

// Binary mode keeps image bytes exact. A file that cannot be opened reads as an empty string, so
// comparing it with real content fails.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program's own icons, as main() hands them to the application.
std::vector<std::string> program_icons() {
  std::vector<std::string> pngs;
  // Ascending order matters: tests take front() as the 16-pixel icon and back() as the 256-pixel
  // one, and pair the list with sizes by index.
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    pngs.push_back(read_file(std::filesystem::path(QUORVANE_ICON_DIR) /
                             ("quorvane-" + std::to_string(size) + ".png")));
  return pngs;
}

// Stands in for the page's assets: it serves `svg` as favicon.svg and fails for any other path.
// The lambda owns the text, so the source stays valid after this function returns.
AssetSource svg_assets(std::string svg) {
  return [svg = std::move(svg)](std::string_view path) -> Result<ServedAsset> {
    if (path == "favicon.svg") return ServedAsset{"image/svg+xml", svg};
    return fail("asset not found: " + std::string(path));
  };
}

TEST(TrayIconFiles, EveryProgramIconGoesInTheThemeFolderOfItsSize) {
  TempDir runtime;
  const std::vector<std::string> pngs = program_icons();
  TrayIconFiles files = write_tray_icon_files(pngs, svg_assets("<svg/>"), runtime.path());

  EXPECT_EQ(files.icon_name, "quorvane-reminders");
  EXPECT_EQ(files.theme_dir, runtime.path() / "icons");
  const std::vector<int> sizes{16, 24, 32, 48, 64, 128, 256};
  // sizes[i] belongs to pngs[i]. For 16 the file is hicolor/16x16/apps/quorvane-reminders.png
  // under the theme folder, and it must hold the same bytes as the source.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string dir = std::to_string(sizes[i]) + "x" + std::to_string(sizes[i]);
    EXPECT_EQ(read_file(files.theme_dir / "hicolor" / dir / "apps" / "quorvane-reminders.png"),
              pngs[i])
        << dir;
  }
  // The page's vector icon is not needed once the images are there.
  EXPECT_FALSE(std::filesystem::exists(files.theme_dir / "quorvane-reminders.svg"));
}

TEST(TrayIconFiles, GtkFindsTheWrittenIconByName) {
  TempDir runtime;
  // With no asset source at all, the images alone must be enough.
  TrayIconFiles files = write_tray_icon_files(program_icons(), nullptr, runtime.path());

  // A new theme object rather than the screen's default, with its search path replaced below, so
  // icons installed on the machine do not decide the result.
  GObjectPtr<GtkIconTheme> theme(gtk_icon_theme_new());
  const std::string dir = files.theme_dir.string();
  const gchar* search_path[] = {dir.c_str()};
  gtk_icon_theme_set_search_path(theme.get(), search_path, 1);
  // There is no 22-pixel file, so that lookup must settle for one of another size. The others have
  // an exact match.
  for (int size : {16, 22, 48, 256}) {
    // Vector files are ruled out, so a hit has to be one of the written images.
    GObjectPtr<GtkIconInfo> info(gtk_icon_theme_lookup_icon(theme.get(), files.icon_name.c_str(),
                                                            size, GTK_ICON_LOOKUP_NO_SVG));
    ASSERT_NE(info.get(), nullptr) << size;
    // The file found must lie in the folder just written, not merely carry the right name.
    EXPECT_THAT(gtk_icon_info_get_filename(info.get()), ::testing::StartsWith(dir)) << size;
  }
}

TEST(TrayIconFiles, FallsBackToThePageIconThenToTheThemeIcon) {
  TempDir runtime;
  // Not images: nothing to put in the theme folder.
  const std::vector<std::string> not_pngs{"GIF89a", std::string(30, '\0')};
  TrayIconFiles svg = write_tray_icon_files(not_pngs, svg_assets("<svg id='q'/>"), runtime.path());
  EXPECT_EQ(svg.icon_name, "quorvane-reminders");
  // The vector icon goes straight into the theme folder, not below hicolor.
  EXPECT_EQ(read_file(svg.theme_dir / "quorvane-reminders.svg"), "<svg id='q'/>");

  // A runtime folder that is a file: nothing can be written below it.
  const std::filesystem::path blocked = runtime.path() / "blocked";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // used as a folder.
  std::ofstream(blocked) << "x";
  // The images are valid here, so it is the folder that stops them. With or without a page icon,
  // the result is a stock theme icon name and no folder.
  for (const AssetSource& assets : {svg_assets("<svg/>"), AssetSource()}) {
    TrayIconFiles themed = write_tray_icon_files(program_icons(), assets, blocked);
    EXPECT_EQ(themed.icon_name, "appointment-soon");
    EXPECT_TRUE(themed.theme_dir.empty());
  }
}

TEST(TrayIconFiles, NothingIsWrittenIntoAFolderOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  TempDir runtime;
  const std::filesystem::path theirs = runtime.path() / "com.quorvane.desktop";
  std::filesystem::create_directory(theirs);
  // Open to all, so the permission bits give no reason to refuse; the owner is what must count.
  chmod(theirs.c_str(), 0777);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  TrayIconFiles themed = write_tray_icon_files(program_icons(), svg_assets("<svg/>"), theirs);
  EXPECT_EQ(themed.icon_name, "appointment-soon");
  EXPECT_TRUE(themed.theme_dir.empty());
  // Refusing has to happen before the first write: not even an empty icons folder may be left.
  EXPECT_TRUE(std::filesystem::is_empty(theirs));
}

TEST(TrayIconFiles, ReadsTheSizeOfSquarePngsOnly) {
  const std::vector<std::string> pngs = program_icons();
  EXPECT_EQ(png_square_size(pngs.front()), 16);
  EXPECT_EQ(png_square_size(pngs.back()), 256);
  std::string wide = pngs.front();
  // A PNG keeps its width in bytes 16 to 19 and its height in bytes 20 to 23, highest byte first.
  // Changing byte 19 turns the width from 16 into 32 and leaves the height alone.
  wide[19] = 32;  // width 32, height 16
  EXPECT_EQ(png_square_size(wide), std::nullopt);
  // Twenty bytes end just after the width, so the height is missing and no size may be reported.
  EXPECT_EQ(png_square_size(pngs.front().substr(0, 20)), std::nullopt);
  EXPECT_EQ(png_square_size(""), std::nullopt);
}

}  // namespace
}  // namespace quorvane::platform::linux_backend
