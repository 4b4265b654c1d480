/*
 * Answers each dialog with the next non-blank line of a file. A dialog takes the lock, logs its
 * request, fetches one answer through next_answer and checks that it has the right shape. The
 * counter used_ links the calls: it moves on at every dialog, even when the answer is missing or
 * unusable, so later dialogs keep their own lines.
 */
#include "core/files/answer_file_dialogs.h"

#include <fstream>

namespace velmora::files {

AnswerFileDialogs::AnswerFileDialogs(std::string answers_path, std::ostream& log)
    : answers_path_(std::move(answers_path)), log_(log) {}

void AnswerFileDialogs::log_line(const commands::OrderedJson& entry) {
  // std::endl flushes, so a process following the log sees the line while the dialog is still
  // being handled.
  log_ << "[Velmora Test Dialog] " << commands::to_compact_text(entry) << std::endl;
}

std::optional<commands::Json> AnswerFileDialogs::next_answer() {
  // Counted before the file is opened, so a failure uses up this turn too.
  const std::size_t index = used_++;
  std::ifstream file(answers_path_, std::ios::binary);
  if (!file) {
    log_line({{"error", "cannot read the answers file"}, {"path", answers_path_}});
    return std::nullopt;
  }
  std::string line;
  std::size_t seen = 0;
  while (std::getline(file, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // seen counts non-blank lines only: with a list, a blank line and null, index 1 selects null.
    if (seen++ != index) continue;
    auto answer = commands::parse_json_strict(line);
    if (!answer) {
      log_line({{"error", "unreadable answer"}, {"answer", index + 1}, {"detail", answer.error().text}});
      return std::nullopt;
    }
    return std::move(*answer);
  }
  log_line({{"error", "no answer left"}, {"answer", index + 1}});
  return std::nullopt;
}

std::optional<std::vector<std::string>> AnswerFileDialogs::pick_files(const std::string& title) {
  // Held for the whole dialog, so its log lines stay together and used_ is safe to change;
  // next_answer relies on this and takes no lock itself.
  std::lock_guard lock(mutex_);
  log_line({{"dialog", "pick"}, {"title", title}});
  auto answer = next_answer();
  if (!answer || answer->is_null()) return std::nullopt;
  std::vector<std::string> paths;
  if (answer->is_array()) {
    for (const auto& item : *answer) {
      if (!item.is_string()) break;
      paths.push_back(item.get<std::string>());
    }
    // A non-string item stops the loop early and leaves the sizes unequal: ["a", 1, "b"] gives 1
    // against 3. An empty list passes as an empty pick.
    if (paths.size() == answer->size()) return paths;
  }
  // used_ has already moved on, so it is the answer's number counted from 1.
  log_line({{"error", "a pick needs a list of paths or null"}, {"answer", used_}});
  return std::nullopt;
}

std::optional<std::string> AnswerFileDialogs::save_file(const std::string& title, const std::string& proposed_name,
                                                        const FileTypeFilter& filter) {
  std::lock_guard lock(mutex_);
  log_line({{"dialog", "save"},
            {"title", title},
            {"proposedName", proposed_name},
            {"filterName", filter.name},
            {"extensions", filter.extensions}});
  auto answer = next_answer();
  if (!answer || answer->is_null()) return std::nullopt;
  if (answer->is_string()) return answer->get<std::string>();
  log_line({{"error", "a save needs a path or null"}, {"answer", used_}});
  return std::nullopt;
}

}  // namespace velmora::files
