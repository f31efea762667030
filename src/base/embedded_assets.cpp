// Serving the embedded user interface: Brotli decompression and the path fallbacks.
#include "base/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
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

namespace {

// The table's file that answers a request path, after the fallbacks; null when none does.
const EmbeddedAsset* resolve(std::span<const EmbeddedAsset> table, std::string_view path) {
  // The page may ask with a query or a fragment; files are looked up by their path alone.
  std::string_view bare = path.substr(0, path.find_first_of("?#"));
  std::string wanted(bare);
  if (wanted.empty() || wanted.front() != '/') wanted.insert(wanted.begin(), '/');

  const std::string candidates[] = {wanted, wanted + ".html", wanted + "/index.html",
                                    "/index.html"};
  for (const auto& candidate : candidates) {
    if (const EmbeddedAsset* asset = find(table, candidate)) return asset;
  }
  return nullptr;
}

Result<ServedAsset> served(const EmbeddedAsset& asset, std::optional<std::string> bytes) {
  if (!bytes) return fail("asset could not be decompressed: " + std::string(asset.path));
  return ServedAsset{std::string(mime_type_for(asset.path)), std::move(*bytes)};
}

// What the page asks for first, while it starts: the host page, its scripts and style sheets.
bool worth_preparing(std::string_view path) {
  const std::string_view extension = extension_of(path);
  return extension == "html" || extension == "js" || extension == "css";
}

}  // namespace

Result<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  const EmbeddedAsset* asset = resolve(table, path);
  if (asset == nullptr) return fail("asset not found: " + std::string(path));
  return served(*asset, decompress(asset->data, asset->size));
}

PrefetchedAssets::PrefetchedAssets(std::span<const EmbeddedAsset> table) : table_(table) {
  for (std::size_t i = 0; i < table_.size(); ++i) {
    if (worth_preparing(table_[i].path)) entries_.push_back(Entry{i, State::kWaiting, {}});
  }
  // The host page first, then the rest in table order.
  std::stable_partition(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return table_[entry.index].path == "/index.html";
  });
  worker_ = std::thread([this] { prepare_all(); });
}

PrefetchedAssets::~PrefetchedAssets() {
  {
    const std::lock_guard lock(mutex_);
    // Whatever the worker has not started stays undone.
    for (Entry& entry : entries_) {
      if (entry.state == State::kWaiting) entry.state = State::kTaken;
    }
  }
  if (worker_.joinable()) worker_.join();
}

void PrefetchedAssets::prepare_all() {
  for (Entry& entry : entries_) {
    {
      const std::lock_guard lock(mutex_);
      if (entry.state != State::kWaiting) continue;
      entry.state = State::kWorking;
    }
    const EmbeddedAsset& asset = table_[entry.index];
    std::optional<std::string> bytes = decompress(asset.data, asset.size);
    {
      const std::lock_guard lock(mutex_);
      entry.bytes = std::move(bytes);
      entry.state = State::kReady;
    }
    prepared_.notify_all();
  }
}

Result<ServedAsset> PrefetchedAssets::serve(std::string_view path) {
  const EmbeddedAsset* asset = resolve(table_, path);
  if (asset == nullptr) return fail("asset not found: " + std::string(path));
  const auto index = static_cast<std::size_t>(asset - table_.data());
  std::unique_lock lock(mutex_);
  const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& candidate) { return candidate.index == index; });
  if (entry != entries_.end()) {
    // Being prepared: waiting is quicker than starting over.
    prepared_.wait(lock, [&] { return entry->state != State::kWorking; });
    if (entry->state == State::kReady) {
      entry->state = State::kTaken;
      std::optional<std::string> bytes = std::move(entry->bytes);
      entry->bytes.reset();
      return served(*asset, std::move(bytes));
    }
    // Asked for before the worker reached it: it need not do it any more.
    entry->state = State::kTaken;
  }
  lock.unlock();
  return served(*asset, decompress(asset->data, asset->size));
}

}  // namespace quorvane
