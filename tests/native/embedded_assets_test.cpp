// Serving the embedded files: every file, the fallbacks and damaged data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/embedded_assets.h"

namespace quorvane {

// Generated from tests/fixtures/assets by the same build step as the program's table.
std::span<const EmbeddedAsset> embedded_test_assets();

namespace {

namespace fs = std::filesystem;

// Checks the lookup of embedded files against the fixture folder on disk, which is the reference
// for both bytes and file count. serve_asset is tested first, with its fallbacks, its two errors
// and the content types. PrefetchedAssets, which prepares files on a worker, is then held to the
// answers serve_asset gives for the same table. Small tables built inside the tests cover a
// missing host page, an empty table and damaged data.
const fs::path kAssetDir = fs::path(QUORVANE_TEST_FIXTURES) / "assets";

// Binary mode keeps line endings as stored, so the comparison is byte for byte. A file that cannot
// be opened reads as an empty string.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, EveryFileOfTheFolderIsServedWithItsExactBytes) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kAssetDir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Table paths start with a slash and use forward slashes on every platform, which
    // generic_string ensures: docs/index.html in the folder is asked for as "/docs/index.html".
    const std::string path = "/" + fs::relative(entry.path(), kAssetDir).generic_string();
    const auto served = serve_asset(embedded_test_assets(), path);
    ASSERT_TRUE(served.ok()) << served.error();
    EXPECT_EQ(served.value().bytes, read_file(entry.path())) << path;
  }
  // The loop shows that each file on disk is served; equal counts then show that the table holds
  // no extra entries.
  EXPECT_EQ(embedded_test_assets().size(), files);
  // Stored compressed: the repetitive font fixture shrinks.
  for (const auto& asset : embedded_test_assets()) {
    if (asset.path == "/assets/font.woff2") {
      EXPECT_LT(asset.size, 768u);
    }
  }
}

TEST(EmbeddedAssets, FallsBackToHtmlThenFolderIndexThenTheHostPage) {
  struct Case {
    const char* request;
    const char* file;  // the fixture file whose bytes answer
    const char* mime;
  };
  // The content type belongs to the file that answers, not to the request: "/missing/deep/path.js"
  // ends at index.html and so is text/html. A query and fragment are dropped before the lookup, so
  // "/assets/app.js?v=1#top" finds assets/app.js, and a missing leading slash is accepted.
  const Case cases[] = {
      {"/index.html", "index.html", "text/html"},
      {"/", "index.html", "text/html"},
      {"/about", "about.html", "text/html"},
      {"/docs", "docs/index.html", "text/html"},
      {"/guide", "guide.html", "text/html"},  // both exist: ".html" is tried first
      {"/__reminder-spike", "index.html", "text/html"},
      {"/missing/deep/path.js", "index.html", "text/html"},
      {"/assets/app.js?v=1#top", "assets/app.js", "text/javascript"},
      {"assets/style.css", "assets/style.css", "text/css"},
      {"/assets/font.woff2", "assets/font.woff2", "font/woff2"},
      {"/data.json", "data.json", "application/json"},
      {"/icon.png", "icon.png", "image/png"},
      {"/empty.bin", "empty.bin", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    const auto served = serve_asset(embedded_test_assets(), c.request);
    // value() is read next, so a failed lookup has to end the test here.
    ASSERT_TRUE(served.ok()) << c.request;
    const auto& asset = served.value();
    EXPECT_EQ(asset.bytes, read_file(kAssetDir / c.file)) << c.request;
    EXPECT_EQ(asset.mime_type, c.mime) << c.request;
  }
}

TEST(EmbeddedAssets, WithoutAHostPageAMissingPathIsNotFound) {
  std::vector<EmbeddedAsset> without_index;
  for (const auto& asset : embedded_test_assets()) {
    // The host page is the last fallback and would answer "/nowhere", so the error can be reached
    // only with a table that lacks it.
    if (asset.path != "/index.html") without_index.push_back(asset);
  }
  const auto served = serve_asset(without_index, "/nowhere");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error(), "asset not found: /nowhere");

  // With an empty table even the host page's own path is reported as not found.
  const auto none = serve_asset({}, "/index.html");
  EXPECT_EQ(none.error(), "asset not found: /index.html");
}

TEST(EmbeddedAssets, ADamagedStreamIsReportedNotServed) {
  static const unsigned char kGarbage[] = {0xFF, 0xFF, 0xFF, 0x00};
  // The length is passed explicitly because the data is binary and contains a zero byte. The path
  // does match, so the failure arises in decompression and must not turn into "not found".
  const EmbeddedAsset broken[] = {{"/index.html", kGarbage, sizeof kGarbage}};
  const auto served = serve_asset(broken, "/index.html");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error(), "asset could not be decompressed: /index.html");
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
  // Only an extension in the last path segment counts, so "/dir.d/file" gets the general type.
  // Matching is case-sensitive: "/a.JS" is not treated as JavaScript.
  const std::pair<const char*, const char*> cases[] = {
      {"/a.html", "text/html"},
      {"/a.js", "text/javascript"},
      {"/a.css", "text/css"},
      {"/a.svg", "image/svg+xml"},
      {"/a.woff2", "font/woff2"},
      {"/a.woff", "font/woff"},
      {"/a.ttf", "font/ttf"},
      {"/a.png", "image/png"},
      {"/a.ico", "image/x-icon"},
      {"/a.json", "application/json"},
      {"/a.map", "application/octet-stream"},
      {"/noext", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"/a.JS", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mime_type_for(path), mime) << path;
}

// Files prepared ahead answer exactly as the plain table does, however the page's requests fall
// against the worker: before it reaches a file, while it works on it, after, and again later.
TEST(EmbeddedAssets, PreparedFilesAnswerLikeTheTable) {
  const char* const requests[] = {"/index.html",
                                  "/",
                                  "/assets/app.js?v=1",
                                  "/assets/style.css",
                                  "/about",
                                  "/docs",
                                  "/assets/font.woff2",
                                  "/__reminder-spike",
                                  "/data.json",
                                  "/assets/app.js"};
  // Each round builds a new PrefetchedAssets, so its preparation starts again and the requests
  // meet it at varying moments.
  for (int round = 0; round < 50; ++round) {
    PrefetchedAssets prepared(embedded_test_assets());
    // Two callers at once, from the first moment, as a page's requests and the tray's icon may be.
    std::vector<std::string> other;
    // The thread shares prepared with the loop below, but until the join it alone touches other.
    std::thread second([&] {
      for (const char* request : requests) other.push_back(prepared.serve(request).value().bytes);
    });
    for (const char* request : requests) {
      // The expected answer comes from the plain table for the same request, so fallbacks and
      // query strings are compared too.
      const auto expected = serve_asset(embedded_test_assets(), request);
      const auto got = prepared.serve(request);
      ASSERT_TRUE(got.ok()) << request;
      EXPECT_EQ(got.value().bytes, expected.value().bytes) << request;
      EXPECT_EQ(got.value().mime_type, expected.value().mime_type) << request;
    }
    // The join must come before other is read; without it the vector could still be growing.
    second.join();
    for (std::size_t i = 0; i < other.size(); ++i) {
      // The thread appends in request order, so other[i] is the answer to requests[i].
      EXPECT_EQ(other[i], serve_asset(embedded_test_assets(), requests[i]).value().bytes);
    }
  }
}

TEST(EmbeddedAssets, PreparedFilesReportWhatThePlainTableReports) {
  static const unsigned char kGarbage[] = {0xFF, 0xFF, 0xFF, 0x00};
  const EmbeddedAsset broken[] = {{"/index.html", kGarbage, sizeof kGarbage}};
  PrefetchedAssets damaged(broken);
  EXPECT_EQ(damaged.serve("/index.html").error(), "asset could not be decompressed: /index.html");
  // The second request must give the same error: a failure is not used up by the first caller.
  EXPECT_EQ(damaged.serve("/index.html").error(), "asset could not be decompressed: /index.html");

  // With nothing to prepare, a request must still return with an error.
  PrefetchedAssets none({});
  EXPECT_EQ(none.serve("/index.html").error(), "asset not found: /index.html");
}

}  // namespace
}  // namespace quorvane
