#pragma once
// The built interface layer, compressed with Brotli and compiled into the executable.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::platform {

struct EmbeddedAsset {
  const char* path;  // URL path, e.g. "/index.html"
  const unsigned char* data;
  std::size_t size;
  std::size_t original_size;
};

// Defined by the generated source that only the executable links.
std::span<const EmbeddedAsset> embedded_asset_table();

// Finds and decompresses one asset; no value when the path is unknown or the data is damaged.
std::optional<std::string> load_asset(std::span<const EmbeddedAsset> table, std::string_view path);

}  // namespace velmora::platform
