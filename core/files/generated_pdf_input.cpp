/*
 * Turns a JSON value into the PDF input record, taking either an object with named fields or an
 * array of two values. Both forms read the content through the same byte list reader, so the range
 * rule for bytes is the same. The first problem found in an array ends the reading with its
 * message.
 */
#include "core/files/generated_pdf_input.h"

#include <utility>

namespace velmora::files {
namespace {

constexpr const char* kRecordName = "GeneratedPdfAttachmentInput";

// The PDF's bytes as a JSON list of whole numbers 0 to 255.
struct ByteList {
  std::vector<std::uint8_t> bytes;

  static std::expected<ByteList, std::string> from_json(const commands::Json& value) {
    if (!value.is_array()) return std::unexpected(commands::invalid_type(value, "a sequence"));
    ByteList out;
    out.bytes.reserve(value.size());
    for (const auto& item : value) {
      // One bad item rejects the whole list. The limit of 255 is what lets the cast below keep the
      // value.
      auto byte = commands::decode_unsigned(item, 255, "u8");
      if (!byte) return std::unexpected(byte.error());
      out.bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    return out;
  }
};

std::expected<GeneratedPdfAttachmentInput, std::string> from_array(const commands::Json& value) {
  // Too few and too many elements have different messages: one element names the struct and "2
  // elements", three give "invalid length 3, expected fewer elements in array".
  if (value.size() < 2)
    return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected struct " + kRecordName +
                           " with 2 elements");
  if (value.size() > 2)
    return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
  auto file_name = commands::decode<std::string>(value[0]);
  if (!file_name) return std::unexpected(file_name.error());
  auto bytes = ByteList::from_json(value[1]);
  if (!bytes) return std::unexpected(bytes.error());
  return GeneratedPdfAttachmentInput{std::move(*file_name), std::move(bytes->bytes)};
}

}  // namespace

std::expected<GeneratedPdfAttachmentInput, std::string> GeneratedPdfAttachmentInput::from_json(
    const commands::Json& value) {
  // Arrays must be taken out here, before the reader that looks fields up by name.
  if (value.is_array()) return from_array(value);
  commands::FieldReader reader(value, kRecordName);
  std::string file_name;
  ByteList bytes;
  reader.required("fileName", file_name).required("bytes", bytes);
  // Checked once for both fields; the locals are used only when the reading succeeded.
  if (!reader.ok()) return std::unexpected(reader.error());
  return GeneratedPdfAttachmentInput{std::move(file_name), std::move(bytes.bytes)};
}

}  // namespace velmora::files
