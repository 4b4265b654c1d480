#pragma once
// The native file dialogs the file commands open, behind an interface so that tests and test
// builds can answer for the user. Paths are raw file-system bytes: they need not be valid UTF-8.

#include <optional>
#include <string>
#include <vector>

namespace velmora::files {

// One entry of a save dialog's file-type list, e.g. {"CSV report", {"csv"}}.
struct FileTypeFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  // Lets the user choose any number of existing files; no start folder and no filter. Waits until
  // the dialog closes. No value: the user cancelled.
  virtual std::optional<std::vector<std::string>> pick_files(const std::string& title) = 0;

  // Lets the user choose where to save a file, proposing `proposed_name`; no start folder. Waits
  // until the dialog closes. No value: the user cancelled.
  virtual std::optional<std::string> save_file(const std::string& title, const std::string& proposed_name,
                                               const FileTypeFilter& filter) = 0;
};

}  // namespace velmora::files
