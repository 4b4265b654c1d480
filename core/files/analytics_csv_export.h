#pragma once
// Saving the analytics table as a CSV file where the user chooses in the native save dialog.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/files/file_dialogs.h"

namespace velmora::files {

// The name proposed in the dialog: every character other than an ASCII letter or digit, "-", "."
// and "_" becomes "_"; "velmora-analytics.csv" when nothing is left; ".csv" added unless the name
// ends in ".csv" in any letter case (the name's own case is kept).
std::string analytics_csv_file_name(std::string_view suggested_file_name);

// Shows the dialog "Export Velmora analytics" with the "CSV report" filter and writes `content`
// to the chosen path, creating the file or replacing its content. No value: the user cancelled and
// nothing was written. The path is returned as text (invalid UTF-8 replaced).
std::expected<std::optional<std::string>, std::string> save_analytics_csv(FileDialogs& dialogs,
                                                                          std::string_view content,
                                                                          std::string_view suggested_file_name);

}  // namespace velmora::files
