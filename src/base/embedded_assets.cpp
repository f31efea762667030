// Serving the embedded user interface: Brotli decompression and the path fallbacks.
#include "base/embedded_assets.h"

#include <brotli/decode.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace quorvane {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// One whole Brotli stream to its bytes; nullopt when the stream is damaged or incomplete.
std::optional<std::string> decompress(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string out;
  std::size_t available_in = size;
  const std::uint8_t* next_in = data;
  for (;;) {
    unsigned char chunk[1 << 16];
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS)
      return available_in == 0 ? std::optional(out) : std::nullopt;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

const EmbeddedAsset* find(std::span<const EmbeddedAsset> table, std::string_view path) {
  for (const auto& asset : table) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

std::string_view extension_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Entry kTypes[] = {
      {"html", "text/html"},        {"js", "text/javascript"}, {"css", "text/css"},
      {"svg", "image/svg+xml"},     {"woff2", "font/woff2"},   {"woff", "font/woff"},
      {"ttf", "font/ttf"},          {"png", "image/png"},      {"ico", "image/x-icon"},
      {"json", "application/json"},
  };
  const std::string_view extension = extension_of(path);
  for (const auto& entry : kTypes) {
    if (entry.extension == extension) return entry.type;
  }
  return "application/octet-stream";
}

Result<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  // The page may ask with a query or a fragment; files are looked up by their path alone.
  std::string_view bare = path.substr(0, path.find_first_of("?#"));
  std::string wanted(bare);
  if (wanted.empty() || wanted.front() != '/') wanted.insert(wanted.begin(), '/');

  const std::string candidates[] = {wanted, wanted + ".html", wanted + "/index.html",
                                    "/index.html"};
  for (const auto& candidate : candidates) {
    const EmbeddedAsset* asset = find(table, candidate);
    if (asset == nullptr) continue;
    std::optional<std::string> bytes = decompress(asset->data, asset->size);
    if (!bytes) return fail("asset could not be decompressed: " + std::string(asset->path));
    return ServedAsset{std::string(mime_type_for(asset->path)), std::move(*bytes)};
  }
  return fail("asset not found: " + std::string(path));
}

}  // namespace quorvane
