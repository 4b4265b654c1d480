/*
 * Exercises the journal through real files in a temporary directory. Notes go in with record and
 * hand_over, come back with read and are removed with forget, and the order of the ids read back
 * shows how runs, segments and hand-over lines are arranged. Further tests damage a file or force
 * a write to fail, then check that neighbouring notes still read. The last one feeds in names and
 * records that must be refused, or must stay inside the journal's directory.
 */
#include "core/files/accepted_sends.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/files/temp_directory.h"

namespace velmora::files {
namespace {

using commands::Json;

Json record(const std::string& id, const std::string& status = "sent") { return Json{{"id", id}, {"status", status}}; }

// Keeps the order and any duplicates, so one comparison checks which notes exist and how read
// arranges them.
std::vector<std::string> ids(const std::vector<commands::OrderedJson>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.at("id").get<std::string>());
  return out;
}

// The error_code form turns a directory that cannot be opened into an empty list instead of an
// exception.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> out;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored))
    if (entry.is_regular_file()) out.push_back(entry.path());
  return out;
}

class AcceptedSendsTest : public ::testing::Test {
 protected:
  // Declared before the journal because the journal's path is built from it, and members are
  // initialised in declaration order.
  TempDirectory tmp;
  AcceptedSendsJournal journal{tmp / "accepted-sends"};
};

TEST_F(AcceptedSendsTest, NotesReadBackRunBySegmentAndAreForgottenBySegmentRunOrCampaign) {
  // The notes are written out of order on purpose, run-b before run-a and segment 10 before
  // segment 2, so the expected order cannot come from the order of writing.
  ASSERT_TRUE(journal.record("c-1", "run-b", 0, {record("b1")}));
  ASSERT_TRUE(journal.record("c-1", "run-a", 10, {record("a10")}));
  // Segments sort as numbers: as text, "10" would come before "2" and a10 would be read first.
  ASSERT_TRUE(journal.record("c-1", "run-a", 2, {record("a2-1"), record("a2-2")}));
  ASSERT_TRUE(journal.record("c-1", "run-a", 2, {record("a2-3")}));
  // The same run name under another campaign: removing the notes of c-1 must leave this one alone.
  ASSERT_TRUE(journal.record("c-2", "run-a", 0, {record("other")}));
  EXPECT_EQ(ids(*journal.read("c-1")), (std::vector<std::string>{"a2-1", "a2-2", "a2-3", "a10", "b1"}));
  EXPECT_EQ(mode_of(journal.directory()), 0700u);

  // The bound is inclusive and numeric, so segment 2 goes and segment 10 stays.
  ASSERT_TRUE(journal.forget("c-1", std::string("run-a"), 2));
  EXPECT_EQ(ids(*journal.read("c-1")), (std::vector<std::string>{"a10", "b1"}));
  ASSERT_TRUE(journal.forget("c-1", std::string("run-a"), std::nullopt));
  EXPECT_EQ(ids(*journal.read("c-1")), (std::vector<std::string>{"b1"}));
  ASSERT_TRUE(journal.forget("c-1", std::nullopt, std::nullopt));
  EXPECT_TRUE(journal.read("c-1")->empty());
  EXPECT_EQ(ids(*journal.read("c-2")), (std::vector<std::string>{"other"}));
  // A campaign without notes is an empty result, not an error.
  EXPECT_TRUE(journal.read("never-ran")->empty());
}

TEST_F(AcceptedSendsTest, ALineCutShortByACrashIsLeftOutAndLaterNotesStillRead) {
  ASSERT_TRUE(journal.record("c-1", "run", 0, {record("first")}));
  const auto files = files_in(journal.directory());
  ASSERT_EQ(files.size(), 1u);
  {
    // Leaves half a record with no line end, as a crash in the middle of an append would.
    std::ofstream torn(files[0], std::ios::app);
    torn << R"({"id":"half","stat)";
  }
  // The next note goes to segment 1, which is another file, so it cannot run on from the torn line
  // in segment 0.
  ASSERT_TRUE(journal.record("c-1", "run", 1, {record("next")}));
  EXPECT_EQ(ids(*journal.read("c-1")), (std::vector<std::string>{"first", "next"}));
}

TEST_F(AcceptedSendsTest, HandOverLinesOutliveTheRunsSegmentsAndGoWithTheRun) {
  ASSERT_TRUE(journal.record("c-1", "run-a", 0, {record("a0")}));
  ASSERT_TRUE(journal.hand_over("c-1", "run-a", "rec-1", "ann@example.com", 2));
  ASSERT_TRUE(journal.record("c-1", "run-a", 1, {record("a1")}));
  ASSERT_TRUE(journal.hand_over("c-1", "run-b", "rec-2", "bob@example.com", 1));
  // rec-1 was noted between a0 and a1 but is read after both, because a run's hand-over lines
  // follow all its segments; run-b starts only after that.
  EXPECT_EQ(ids(*journal.read("c-1")), (std::vector<std::string>{"a0", "a1", "rec-1", "rec-2"}));
  const auto line = journal.read("c-1")->at(2);
  EXPECT_EQ(line.at("handOver"), true);
  EXPECT_EQ(line.at("campaignId"), "c-1");
  EXPECT_EQ(line.at("recipientEmail"), "ann@example.com");
  EXPECT_EQ(line.at("attempt"), 2);
  // The time is the moment of writing, so only its length of 24 characters can be compared.
  EXPECT_EQ(line.at("at").get<std::string>().size(), std::string("2026-01-01T00:00:00.000Z").size());

  // A stored report can still hold the record as sending: forgetting the run's segments keeps them.
  ASSERT_TRUE(journal.forget("c-1", std::string("run-a"), 5));
  // Bound 5 covers both segments of run-a, 0 and 1, yet rec-1 is still there; it goes only when
  // the run is forgotten without a bound.
  EXPECT_EQ(ids(*journal.read("c-1")), (std::vector<std::string>{"rec-1", "rec-2"}));
  ASSERT_TRUE(journal.forget("c-1", std::string("run-a"), std::nullopt));
  EXPECT_EQ(ids(*journal.read("c-1")), (std::vector<std::string>{"rec-2"}));
  // A run name that holds a path and an empty record id are both refused.
  EXPECT_FALSE(journal.hand_over("c-1", "../run", "rec-3", "x@example.com", 1));
  EXPECT_FALSE(journal.hand_over("c-1", "run", "", "x@example.com", 1));
}

// A write cut short (here by a file-size limit, as a full disk would) says so with the folder, and
// takes its partial line back: the next note is read as it was written.
TEST_F(AcceptedSendsTest, AWriteCutShortIsTakenBackAndTheNextNoteStillReads) {
  ASSERT_TRUE(journal.record("c-1", "run", 0, {record("first")}));
  const auto file = files_in(journal.directory()).at(0);
  const auto size = std::filesystem::file_size(file);
  struct sigaction ignore {};
  // By default SIGXFSZ ends the process when a write passes the size limit; ignored, it lets the
  // write fail with an error the journal can report.
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit previous = limit;
  // Leaves room for ten more bytes, so the start of the new line fits and the rest does not, which
  // gives a partial write rather than one refused outright.
  limit.rlim_cur = size + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The result is kept and checked only after the limit and the signal handler are restored, since
  // a failing ASSERT returns at once and would leave both in force for later tests.
  auto cut = journal.record("c-1", "run", 0, {record("a-record-whose-line-does-not-fit")});
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::sigaction(SIGXFSZ, &before, nullptr);
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.error().find(journal.directory().native()), std::string::npos) << cut.error();
  // Equal sizes show that the bytes that did fit were removed again.
  EXPECT_EQ(std::filesystem::file_size(file), size);
  // Uses the same segment as the cut write, so leftover bytes would spoil this line.
  ASSERT_TRUE(journal.record("c-1", "run", 0, {record("next")}));
  EXPECT_EQ(ids(*journal.read("c-1")), (std::vector<std::string>{"first", "next"}));
}

TEST_F(AcceptedSendsTest, NamesFromThePageStayInsideTheDirectoryAndBadNotesWriteNothing) {
  // Any campaign id becomes a file name of hex digits inside the directory.
  ASSERT_TRUE(journal.record("../../escape/x", "run", 0, {record("r")}));
  EXPECT_EQ(ids(*journal.read("../../escape/x")), (std::vector<std::string>{"r"}));
  // Searches from the temporary root rather than the journal's directory, so a file written beside
  // it would be found too.
  for (const auto& path : files_in(tmp.path()))
    EXPECT_EQ(path.parent_path(), journal.directory()) << path;
  EXPECT_FALSE(std::filesystem::exists(tmp / "escape"));

  struct Case {
    std::string campaign;
    std::string run;
    std::vector<Json> records;
  };
  // Each case breaks one rule: an empty or overlong campaign id, a run name with a path, no
  // characters or a dot (the dot separates the parts of the file name), a record without an id,
  // and a record that is not an object.
  const std::vector<Case> refused = {
      {"", "run", {record("r")}},
      {std::string(121, 'c'), "run", {record("r")}},
      {"c-3", "../run", {record("r")}},
      {"c-3", "", {record("r")}},
      {"c-3", "run.0", {record("r")}},
      {"c-3", "run", {record("fine"), Json{{"status", "sent"}}}},
      {"c-3", "run", {Json::array({1, 2})}},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(journal.record(c.campaign, c.run, 0, c.records)) << c.campaign << " " << c.run;
  }
  // One of the refused lists began with a good record, so an empty result shows that a list is
  // checked as a whole before anything is written.
  EXPECT_TRUE(journal.read("c-3")->empty());
  EXPECT_FALSE(journal.forget("c-3", std::string("../run"), std::nullopt));
  EXPECT_FALSE(journal.read(""));
}

}  // namespace
}  // namespace velmora::files
