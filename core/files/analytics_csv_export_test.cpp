/*
 * Checks the name filter on a table of suggestions, then runs the save against scripted dialogs
 * and a temporary directory. Each save test sets the path the dialog will answer with, calls the
 * function and compares the file or the error text. Leaving the answer unset plays the part of a
 * user who cancels.
 */
#include "core/files/analytics_csv_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/scripted_file_dialogs.h"
#include "core/files/temp_directory.h"

namespace velmora::files {
namespace {

// Holds a byte order mark, CRLF line ends, doubled quotes and no final line end, so any text
// conversion on the way to disk would show.
const std::string kCsv =
    "\xEF\xBB\xBF\"Velmora Analytics Export\"\r\n\"Report\",\"campaigns\"\r\n\r\n\"Campaign\"\r\n"
    "\"Say \"\"hi\"\"\"";

TEST(AnalyticsCsvFileNameTest, SuggestedNamesAreFilteredAndGetOneCsvEnding) {
  struct Case {
    std::string suggested;
    std::string expected;
  };
  // A multi-byte character gives a single "_", as the four-byte emoji shows, and slashes are
  // replaced while dots stay, so "../" becomes ".._". Only the last four characters decide the
  // ending: "report.csv.txt" gains another ".csv".
  const std::vector<Case> cases = {
      {"velmora-analytics-campaigns-2025-03-04-10-11-12.csv", "velmora-analytics-campaigns-2025-03-04-10-11-12.csv"},
      {"", "velmora-analytics.csv"},
      {"   ", "___.csv"},
      {"Report.CSV", "Report.CSV"},
      {"report.Csv", "report.Csv"},
      {"report.csv.txt", "report.csv.txt.csv"},
      {"report", "report.csv"},
      {"a/b:c", "a_b_c.csv"},
      {"../../etc/cron.d/x", ".._.._etc_cron.d_x.csv"},
      {"R\xC3\xA9sum\xC3\xA9.csv", "R_sum_.csv"},
      {"\xF0\x9F\x93\x8A", "_.csv"},
      {".csv", ".csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(analytics_csv_file_name(c.suggested), c.expected) << c.suggested;
}

class AnalyticsCsvSaveTest : public ::testing::Test {
 protected:
  TempDirectory dir;
  ScriptedFileDialogs dialogs;
};

TEST_F(AnalyticsCsvSaveTest, CancellingWritesNothingAndTheDialogIsAskedForACsvReport) {
  auto saved = save_analytics_csv(dialogs, kCsv, "velmora-analytics-senders-2025-03-04-10-11-12");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_FALSE(saved->has_value());
  // Even a cancelled save asks once, and the request carries the filtered name with its ending
  // added.
  ASSERT_EQ(dialogs.save_requests.size(), 1u);
  const auto& request = dialogs.save_requests[0];
  EXPECT_EQ(request.title, "Export Velmora analytics");
  EXPECT_EQ(request.proposed_name, "velmora-analytics-senders-2025-03-04-10-11-12.csv");
  EXPECT_EQ(request.filter.name, "CSV report");
  EXPECT_EQ(request.filter.extensions, std::vector<std::string>{"csv"});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(AnalyticsCsvSaveTest, WritesTheContentByteForByteAndReplacesAnOlderFile) {
  const auto target = dir / "report.csv";
  dialogs.save_answer = target.native();
  auto saved = save_analytics_csv(dialogs, kCsv, "report");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, target.native());
  EXPECT_EQ(read_file(target), kCsv);

  // The second content is shorter than the first, so without truncation the tail of the old report
  // would remain.
  auto shorter = save_analytics_csv(dialogs, "\"x\"", "report");
  ASSERT_TRUE(shorter.has_value()) << shorter.error();
  EXPECT_EQ(read_file(target), "\"x\"");  // replaced, not partly overwritten
}

TEST_F(AnalyticsCsvSaveTest, APathThatIsNotUtf8IsWrittenAsChosenAndReturnedAsText) {
  // A lone E9 byte is a legal Linux file name but not valid UTF-8.
  const auto target = dir / "r\xE9sultats.csv";
  dialogs.save_answer = target.native();
  auto saved = save_analytics_csv(dialogs, kCsv, "x");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // The returned text has U+FFFD in place of that byte, so it no longer names the file; the
  // content is therefore read back through the original path.
  EXPECT_EQ(*saved, (dir / "r\xEF\xBF\xBDsultats.csv").native());
  EXPECT_EQ(read_file(target), kCsv);
}

TEST_F(AnalyticsCsvSaveTest, AFailedWriteRejectsWithTheFileSystemsText) {
  std::filesystem::create_directory(dir / "a-folder");
  struct Case {
    std::string path;
    std::string error;
  };
  // The causes are a missing parent folder, a directory as the target and an empty path, which
  // open reports as a missing file. An empty path is thus a failure, not a cancel.
  const std::vector<Case> cases = {
      {(dir / "missing" / "report.csv").native(), "Could not save the analytics report: No such file or directory"},
      {(dir / "a-folder").native(), "Could not save the analytics report: Is a directory"},
      {"", "Could not save the analytics report: No such file or directory"},
  };
  for (const auto& c : cases) {
    dialogs.save_answer = c.path;
    auto saved = save_analytics_csv(dialogs, kCsv, "report");
    ASSERT_FALSE(saved.has_value()) << c.path;
    EXPECT_EQ(saved.error(), c.error);
  }
}

}  // namespace
}  // namespace velmora::files
