/*
 * Stores a PDF held in memory as a new file in a private directory, and deletes such files again
 * by path. Writing checks the size, cleans the name, opens the directory and creates the file
 * relative to that descriptor. Removal opens the same directory without creating it, resolves both
 * paths to compare them, and unlinks through the descriptor. The two operations share no state but
 * the file system, and each reports failure as text in std::expected.
 */
#include "core/files/generated_pdf_attachment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/files/generated_pdf_directory.h"
#include "core/platform/unique_fd.h"
#include "core/files/utf8_text.h"
#include "core/files/uuid_v4.h"

namespace velmora::files {
namespace {

constexpr std::string_view kOutsideText =
    "Refusing to remove a file outside the Velmora generated attachment directory.";

std::string errno_text(int error) { return std::strerror(error); }

// Tests one byte with plain ranges, so the locale has no say and a byte of a multi-byte character
// fails.
bool allowed_in_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
         c == '.' || c == '_';
}

bool ends_with_pdf(std::string_view name) {
  // Without this check, size() - 4 would wrap around for a shorter name and substr() would throw.
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (auto& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".pdf";
}

// Writes every byte, retrying short writes and interruptions.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      // errno still holds the reason here; the caller reads it right after the return.
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// realpath() of `path`, or the errno of its failure.
std::expected<std::string, int> canonical_path(const std::string& path) {
  // c_str() ends at the first NUL for the system call, so "a.pdf\0x" would otherwise be resolved
  // as "a.pdf".
  if (path.find('\0') != std::string::npos) return std::unexpected(EINVAL);
  // With a null buffer, realpath() allocates the result with malloc(), hence free() as the
  // deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(errno);
  return std::string(resolved.get());
}

// The part of `path` below `directory`, compared component by component on canonical paths;
// empty when `path` is not strictly inside.
std::string relative_inside(const std::filesystem::path& directory, const std::filesystem::path& path) {
  // Whole components are compared, so "/t/dir-other/x.pdf" is not below "/t/dir", although the
  // text starts the same. For "/t/dir/x.pdf" the loop uses up "/", "t" and "dir", and "x.pdf" is
  // left.
  auto d = directory.begin();
  auto p = path.begin();
  for (; d != directory.end(); ++d, ++p)
    if (p == path.end() || *p != *d) return {};
  if (p == path.end()) return {};
  std::filesystem::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest.native();
}

}  // namespace

std::string clean_generated_pdf_name(std::string_view file_name) {
  const auto trimmed = trim_unicode_whitespace(file_name);
  std::string name = trimmed.empty() ? std::string("document.pdf") : std::string(trimmed);
  // The ending goes on before filtering and consists of permitted characters, so it survives:
  // "Offer: 2025/Q1" becomes "Offer: 2025/Q1.pdf", then "Offer_ 2025_Q1.pdf".
  if (!ends_with_pdf(name)) name += ".pdf";
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto length = character_length(name, at);
    // An ill-formed byte also has length 1 but fails the name test, so it becomes "_" too. As "/"
    // is replaced as well, the result is a single path component.
    out += (length == 1 && allowed_in_name(name[at])) ? name[at] : '_';
    at += length;
  }
  return out;
}

std::expected<commands::PickedEmailAttachment, std::string> write_generated_pdf_attachment(
    const GeneratedPdfAttachmentInput& input, const std::filesystem::path& directory) {
  if (input.bytes.empty()) return std::unexpected(std::string("Generated PDF is empty."));
  if (input.bytes.size() > kMaxGeneratedPdfBytes)
    return std::unexpected(std::string("Generated PDF exceeds the 20 MB Velmora per-file safety limit."));

  const std::string name = clean_generated_pdf_name(input.file_name);
  auto id = new_uuid_v4();
  if (!id) return std::unexpected(id.error());

  auto directory_fd = open_generated_attachment_directory(directory, true);
  if (!directory_fd)
    return std::unexpected("Could not create Velmora temporary attachment directory: " + directory_fd.error());

  const std::string file_name = *id + "-" + name;
  // A fresh name that must not exist yet: nothing planted in the directory is followed or reused.
  UniqueFd fd(
      ::openat(directory_fd->get(), file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected("Could not write generated PDF attachment: " + errno_text(errno));
  const bool written = write_all(fd.get(), input.bytes.data(), input.bytes.size());
  // errno must be saved before close(), which may overwrite it.
  int error = written ? 0 : errno;
  // Some file systems report a write error only at close(), so its result counts too; an earlier
  // write error takes precedence.
  if (fd.close() != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlinkat(directory_fd->get(), file_name.c_str(), 0);
    // Uses the saved code, since the unlinkat() call may have changed errno.
    return std::unexpected("Could not write generated PDF attachment: " + errno_text(error));
  }

  return commands::PickedEmailAttachment{
      std::move(*id),
      name,
      to_utf8_lossy((directory / file_name).native()),
      static_cast<std::uint64_t>(input.bytes.size()),
      "application/pdf",
  };
}

std::expected<commands::PickedEmailAttachment, std::string> write_generated_pdf_attachment(
    const GeneratedPdfAttachmentInput& input) {
  return write_generated_pdf_attachment(input, generated_attachment_directory());
}

std::expected<void, std::string> remove_generated_pdf_attachment(std::string_view path,
                                                                 const std::filesystem::path& directory) {
  constexpr std::string_view kDirectoryText = "Could not inspect Velmora temporary attachment directory: ";
  constexpr std::string_view kFileText = "Could not inspect generated PDF attachment: ";

  // With false a missing directory is an error and is not created just to delete from it.
  auto directory_fd = open_generated_attachment_directory(directory, false);
  if (!directory_fd) return std::unexpected(std::string(kDirectoryText) + directory_fd.error());
  auto canonical_directory = canonical_path(directory.native());
  if (!canonical_directory)
    return std::unexpected(std::string(kDirectoryText) + errno_text(canonical_directory.error()));

  const std::string given(path);
  auto canonical_file = canonical_path(given);
  if (!canonical_file) return std::unexpected(std::string(kFileText) + errno_text(canonical_file.error()));
  // Both sides are canonical, so ".." and links cannot make an outside path look inside.
  const std::string relative = relative_inside(*canonical_directory, *canonical_file);
  if (relative.empty()) return std::unexpected(std::string(kOutsideText));
  // A link that leads into the directory is not one of its files: removing would hit the target.
  struct stat link_info {};
  // Looks at the path as given, because the canonical one has its links already resolved. Only the
  // last component is tested: a path that reaches the directory through a linked parent is still
  // accepted.
  if (::lstat(given.c_str(), &link_info) != 0) return std::unexpected(std::string(kFileText) + errno_text(errno));
  if (S_ISLNK(link_info.st_mode))
    return std::unexpected(std::string("Refusing to remove a symbolic link in place of a generated PDF attachment."));

  // Relative to the directory that was checked above, so a directory swapped in since cannot be hit.
  if (::unlinkat(directory_fd->get(), relative.c_str(), 0) != 0)
    return std::unexpected("Could not remove generated PDF attachment: " + errno_text(errno));
  return {};
}

std::expected<void, std::string> remove_generated_pdf_attachment(std::string_view path) {
  return remove_generated_pdf_attachment(path, generated_attachment_directory());
}

}  // namespace velmora::files
