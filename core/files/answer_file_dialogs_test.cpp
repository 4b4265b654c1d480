/*
 * Drives the scripted dialogs with a real answers file and captures their log in a string stream.
 * The first test covers answers that fit, including one added between two dialogs. The second
 * gives answers that do not fit, then none, and finally no file; each must count as a cancel and
 * leave its reason in the log.
 */
#include "core/files/answer_file_dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/temp_directory.h"

namespace velmora::files {
namespace {

// The stream closes on return, so the line is in the file before the next dialog reads it.
void append(const std::filesystem::path& file, const std::string& line) {
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out << line << "\n";
}

TEST(AnswerFileDialogsTest, AnswersAreUsedInOrderAndMayBeAppendedBetweenDialogs) {
  TempDirectory dir;
  const auto answers = dir / "answers.jsonl";
  append(answers, R"(["/tmp/a.pdf", "/tmp/b b.png"])");
  // A blank line uses no turn, so null answers the second dialog.
  append(answers, "");
  append(answers, "null");
  std::ostringstream log;
  AnswerFileDialogs dialogs(answers.native(), log);

  EXPECT_EQ(dialogs.pick_files("Add email attachments"), (std::vector<std::string>{"/tmp/a.pdf", "/tmp/b b.png"}));
  EXPECT_EQ(dialogs.pick_files("Add email attachments"), std::nullopt);

  // Added after two dialogs have run; it is found because the file is opened afresh each time.
  append(answers, R"("/tmp/out.csv")");
  EXPECT_EQ(dialogs.save_file("Export Velmora analytics", "x.csv", {"CSV report", {"csv"}}), "/tmp/out.csv");

  // Compares the whole log, which also fixes the order of the keys and shows that a cancel by null
  // logs no error.
  EXPECT_EQ(log.str(),
            "[Velmora Test Dialog] {\"dialog\":\"pick\",\"title\":\"Add email attachments\"}\n"
            "[Velmora Test Dialog] {\"dialog\":\"pick\",\"title\":\"Add email attachments\"}\n"
            "[Velmora Test Dialog] {\"dialog\":\"save\",\"title\":\"Export Velmora analytics\","
            "\"proposedName\":\"x.csv\",\"filterName\":\"CSV report\",\"extensions\":[\"csv\"]}\n");
}

TEST(AnswerFileDialogsTest, MissingOrUnusableAnswersCancelAndAreLogged) {
  TempDirectory dir;
  const auto answers = dir / "answers.jsonl";
  // A string for a pick, a list for a save and broken JSON; the fourth dialog then finds nothing
  // left.
  append(answers, R"("/tmp/not-a-list.pdf")");
  append(answers, R"(["/tmp/ok.csv"])");
  append(answers, "{broken");
  std::ostringstream log;
  AnswerFileDialogs dialogs(answers.native(), log);

  EXPECT_EQ(dialogs.pick_files("t"), std::nullopt);
  EXPECT_EQ(dialogs.save_file("t", "x.csv", {"CSV report", {"csv"}}), std::nullopt);
  EXPECT_EQ(dialogs.save_file("t", "x.csv", {"CSV report", {"csv"}}), std::nullopt);
  EXPECT_EQ(dialogs.pick_files("t"), std::nullopt);

  const auto text = log.str();
  EXPECT_NE(text.find(R"({"error":"a pick needs a list of paths or null","answer":1})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"error":"a save needs a path or null","answer":2})"), std::string::npos) << text;
  // Matched without the closing brace because the parser's own text follows as the detail.
  EXPECT_NE(text.find(R"("error":"unreadable answer","answer":3)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"error":"no answer left","answer":4})"), std::string::npos) << text;

  std::ostringstream missing_log;
  AnswerFileDialogs without_file((dir / "absent.jsonl").native(), missing_log);
  EXPECT_EQ(without_file.pick_files("t"), std::nullopt);
  EXPECT_NE(missing_log.str().find("cannot read the answers file"), std::string::npos);
}

}  // namespace
}  // namespace velmora::files
