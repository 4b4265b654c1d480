/*
 * Scans the table for an exact path and decompresses the entry into a string of its recorded size.
 */
#include "core/platform/embedded_assets.h"

#include <brotli/decode.h>

namespace velmora::platform {

std::optional<std::string> load_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  for (const auto& asset : table) {
    if (path != asset.path) continue;
    std::string out(asset.original_size, '\0');
    std::size_t decoded = out.size();
    auto* target = reinterpret_cast<std::uint8_t*>(out.data());
    // decoded goes in as the buffer's capacity and comes back as the bytes written; a shorter
    // result counts as damage.
    if (BrotliDecoderDecompress(asset.size, asset.data, &decoded, target) != BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != asset.original_size)
      return std::nullopt;
    return out;
  }
  return std::nullopt;
}

}  // namespace velmora::platform
