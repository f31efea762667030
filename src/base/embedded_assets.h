// The built user interface inside the executable and how a request path finds its file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"

namespace quorvane {

// One built user-interface file inside the executable: its path ("/index.html") and its bytes
// as one complete Brotli stream.
struct EmbeddedAsset {
  std::string_view path;
  const unsigned char* data;
  std::size_t size;
};

// The executable's table, generated at build time from client/dist.
std::span<const EmbeddedAsset> embedded_assets();

// The program's icon as PNG images at the sizes a desktop asks for, generated from src/icons.
std::span<const EmbeddedAsset> icon_assets();

struct ServedAsset {
  std::string mime_type;
  std::string bytes;  // decompressed, equal to the built file
};

// Content type by the file's extension (html, js, css, svg, woff2, woff, ttf, png, ico, json);
// application/octet-stream otherwise.
std::string_view mime_type_for(std::string_view path);

// Answers a request path with the table's file, trying the path, path + ".html",
// path + "/index.html", then "index.html"; otherwise the text "asset not found: <path>".
Result<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// Serves like serve_asset, but decompresses the host page, scripts and style sheets on a thread
// of its own from the moment it is made: the page asks for them only once its web process has
// started, and then finds them ready. A prepared file is handed over once (its bytes are not
// kept twice); a later request for it decompresses again.
class PrefetchedAssets {
 public:
  explicit PrefetchedAssets(std::span<const EmbeddedAsset> table);
  ~PrefetchedAssets();
  PrefetchedAssets(const PrefetchedAssets&) = delete;
  PrefetchedAssets& operator=(const PrefetchedAssets&) = delete;

  Result<ServedAsset> serve(std::string_view path);

 private:
  enum class State { kWaiting, kWorking, kReady, kTaken };
  struct Entry {
    std::size_t index = 0;  // into the table
    State state = State::kWaiting;
    std::optional<std::string> bytes;  // nullopt: the stream is damaged
  };
  void prepare_all();

  std::span<const EmbeddedAsset> table_;
  std::mutex mutex_;
  std::condition_variable prepared_;
  std::vector<Entry> entries_;
  std::thread worker_;
};

}  // namespace quorvane
