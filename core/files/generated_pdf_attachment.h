#pragma once
// Generated PDF attachments: the core writes a PDF made by the interface layer into its private
// directory (see generated_pdf_directory.h) and removes it again after the send attempt.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/commands/result_records.h"
#include "core/files/generated_pdf_input.h"

namespace velmora::files {

inline constexpr std::size_t kMaxGeneratedPdfBytes = 20'971'520;  // "20 MB"

// The file name as written: trimmed, "document.pdf" when empty, ".pdf" added unless it ends in
// ".pdf" in any letter case, then every character other than an ASCII letter or digit, " ", "-",
// "." and "_" replaced by one "_".
std::string clean_generated_pdf_name(std::string_view file_name);

// Writes the PDF as "<id>-<cleaned name>" into `directory`, owner-only, never through a link and
// never over an existing file. A failed write leaves no partial file behind.
std::expected<commands::PickedEmailAttachment, std::string> write_generated_pdf_attachment(
    const GeneratedPdfAttachmentInput& input, const std::filesystem::path& directory);
std::expected<commands::PickedEmailAttachment, std::string> write_generated_pdf_attachment(
    const GeneratedPdfAttachmentInput& input);

// Deletes one file inside `directory`. A path outside it (after resolving every link), the
// directory itself, or a path that is itself a symbolic link is refused; a path that does not
// exist is an error.
std::expected<void, std::string> remove_generated_pdf_attachment(std::string_view path,
                                                                 const std::filesystem::path& directory);
std::expected<void, std::string> remove_generated_pdf_attachment(std::string_view path);

}  // namespace velmora::files
