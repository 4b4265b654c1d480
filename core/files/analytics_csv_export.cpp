/*
 * Turns a suggested name into a plain ASCII one ending in .csv, proposes it in the save dialog and
 * writes the content to the path that comes back. The filter applies to the proposal only; the
 * chosen path is used byte for byte. A cancelled dialog gives a success without a path, while a
 * failed write gives an error with the system's text.
 */
#include "core/files/analytics_csv_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/platform/unique_fd.h"
#include "core/files/utf8_text.h"

namespace velmora::files {

using platform::UniqueFd;
namespace {

bool kept_in_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// Lower-cases a copy of the last four characters, so "Report.CSV" matches while the caller's name
// keeps its case.
bool ends_with_csv(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (auto& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".csv";
}

// Creates the file or replaces its content; 0 or the errno of the first failure.
int write_file(const std::string& path, std::string_view content) {
  // c_str() would end the path at an embedded NUL, and a different file would be opened.
  if (path.find('\0') != std::string::npos) return EINVAL;
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return errno;
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    // write may take fewer bytes than asked, so the loop moves on by what was taken; an
    // interrupted call is simply repeated.
    const ssize_t written = ::write(fd.get(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  return fd.close() == 0 ? 0 : errno;
}

}  // namespace

std::string analytics_csv_file_name(std::string_view suggested_file_name) {
  std::string name;
  name.reserve(suggested_file_name.size());
  // Steps by character, not byte: the two bytes of "é" become one "_".
  for (std::size_t at = 0; at < suggested_file_name.size();) {
    const auto length = character_length(suggested_file_name, at);
    name += (length == 1 && kept_in_name(suggested_file_name[at])) ? suggested_file_name[at] : '_';
    at += length;
  }
  if (name.empty()) return "velmora-analytics.csv";
  if (!ends_with_csv(name)) name += ".csv";
  return name;
}

std::expected<std::optional<std::string>, std::string> save_analytics_csv(FileDialogs& dialogs,
                                                                          std::string_view content,
                                                                          std::string_view suggested_file_name) {
  const auto proposed = analytics_csv_file_name(suggested_file_name);
  auto chosen = dialogs.save_file("Export Velmora analytics", proposed, FileTypeFilter{"CSV report", {"csv"}});
  if (!chosen) return std::optional<std::string>{};
  if (const int error = write_file(*chosen, content); error != 0)
    return std::unexpected("Could not save the analytics report: " + std::string(std::strerror(error)));
  return std::optional<std::string>{to_utf8_lossy(*chosen)};
}

}  // namespace velmora::files
