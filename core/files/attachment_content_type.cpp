/*
 * Picks an attachment's MIME type from the file name alone, never from the content, and falls back
 * to a general binary type when the extension is missing or not in the table.
 */
#include "core/files/attachment_content_type.h"

#include <array>
#include <utility>

#include "core/files/utf8_text.h"

namespace velmora::files {
namespace {

// Extensions are written in lower case without the dot, because the lookup lower-cases the name's
// extension before it compares; an upper-case entry would never match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes = {{
    {"pdf", "application/pdf"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"zip", "application/zip"},
}};

constexpr std::string_view kFallback = "application/octet-stream";

}  // namespace

std::string content_type_for_file_name(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  // A dot in first place marks a hidden file, not an extension, so ".pdf" gets the fallback.
  if (dot == std::string_view::npos || dot == 0) return std::string(kFallback);
  // Only the part after the last dot counts: "report.pdf.zip" is a zip, and "report." has an empty
  // extension that matches nothing.
  const auto extension = file_name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::string(kFallback);
  std::string lowered(extension);
  for (auto& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [known, type] : kTypes)
    if (lowered == known) return std::string(type);
  return std::string(kFallback);
}

}  // namespace velmora::files
