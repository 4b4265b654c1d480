#pragma once
// Test builds only: file dialogs answered from a file instead of by a person, so that the
// end-to-end tests can drive the real window.
//
// The file holds one JSON answer per line, used in order, one per dialog: for a pick, a list of
// paths or null (cancelled); for a save, a path or null. Blank lines are skipped. The file is read
// again at every dialog, so a test may append the next answer just before it opens the dialog.
// Every dialog is logged as one line "[Velmora Test Dialog] {json}" with its kind, title and,
// for a save, the proposed name and the filter. A missing or unusable answer is logged and
// counts as a cancel.

#include <cstddef>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/commands/json.h"
#include "core/files/file_dialogs.h"

namespace velmora::files {

class AnswerFileDialogs final : public FileDialogs {
 public:
  AnswerFileDialogs(std::string answers_path, std::ostream& log);

  std::optional<std::vector<std::string>> pick_files(const std::string& title) override;
  std::optional<std::string> save_file(const std::string& title, const std::string& proposed_name,
                                       const FileTypeFilter& filter) override;

 private:
  // The next answer, or no value (already logged) when there is none or it cannot be read.
  std::optional<commands::Json> next_answer();
  void log_line(const commands::OrderedJson& entry);

  std::string answers_path_;
  std::ostream& log_;
  std::mutex mutex_;
  std::size_t used_ = 0;
};

}  // namespace velmora::files
