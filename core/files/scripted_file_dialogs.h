#pragma once
// Test support: file dialogs that give prepared answers and remember what they were asked.

#include <optional>
#include <string>
#include <vector>

#include "core/files/file_dialogs.h"

namespace velmora::files {

class ScriptedFileDialogs final : public FileDialogs {
 public:
  struct SaveRequest {
    std::string title;
    std::string proposed_name;
    FileTypeFilter filter;
  };

  std::optional<std::vector<std::string>> pick_answer;  // no value: the user cancels
  std::optional<std::string> save_answer;               // no value: the user cancels
  std::vector<std::string> pick_titles;
  std::vector<SaveRequest> save_requests;

  std::optional<std::vector<std::string>> pick_files(const std::string& title) override {
    pick_titles.push_back(title);
    return pick_answer;
  }

  std::optional<std::string> save_file(const std::string& title, const std::string& proposed_name,
                                       const FileTypeFilter& filter) override {
    save_requests.push_back({title, proposed_name, filter});
    return save_answer;
  }
};

}  // namespace velmora::files
