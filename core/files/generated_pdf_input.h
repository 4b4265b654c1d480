#pragma once
// The PDF the interface layer hands to the core to be written as an attachment file.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/commands/decode.h"

namespace velmora::files {

struct GeneratedPdfAttachmentInput {
  std::string file_name;
  std::vector<std::uint8_t> bytes;

  // Read from {"fileName": text, "bytes": [0..255, ...]} (both required, other keys ignored) or
  // from an array of exactly these two values in this order.
  static std::expected<GeneratedPdfAttachmentInput, std::string> from_json(const commands::Json& value);
};

}  // namespace velmora::files
