#pragma once
// The native file dialogs of the window: GtkFileChooserNative, run modally on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/files/file_dialogs.h"

typedef struct _GtkWindow GtkWindow;

namespace velmora::platform {

// Gives the window the dialogs are modal for; null for none.
using DialogParent = std::function<GtkWindow*()>;

class GtkFileDialogs final : public files::FileDialogs {
 public:
  // Without `parent`, the dialogs attach to the active top-level window, or to the first visible one.
  explicit GtkFileDialogs(DialogParent parent = {});

  std::optional<std::vector<std::string>> pick_files(const std::string& title) override;
  // Asks before replacing an existing file.
  std::optional<std::string> save_file(const std::string& title, const std::string& proposed_name,
                                       const files::FileTypeFilter& filter) override;

 private:
  GtkWindow* parent_window() const;

  DialogParent parent_;
};

// The file dialogs of this build: GtkFileDialogs. A build with the test hooks answers from the
// file named by VELMORA_TEST_DIALOG_ANSWERS instead, when that variable is set (see
// core/files/answer_file_dialogs.h); other builds never read it.
std::shared_ptr<files::FileDialogs> make_native_file_dialogs(DialogParent parent = {});

}  // namespace velmora::platform
