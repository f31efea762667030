// The built user interface inside the executable and how a request path finds its file.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace quorvane
