/*
 * Tests the attachment picker and the choice of a MIME type by file name. The picker tests create
 * real files in a temporary directory, script the dialog's answer with their paths and run the
 * whole pick, so stat(), the limits and the records are exercised together. They compare exact
 * error texts, and they check that a failure returns no records even when an earlier file was
 * accepted. The MIME type test needs no files, because it passes in names alone.
 */
#include "core/files/attachment_picker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/files/attachment_content_type.h"
#include "core/files/scripted_file_dialogs.h"
#include "core/files/temp_directory.h"

namespace velmora::files {
namespace {

using commands::PickedEmailAttachment;

// Spelled out here rather than shared with the picker, so a change to its wording makes these
// tests fail.
const std::string kPerFile = " is larger than the 20 MB Velmora per-file safety limit.";
const std::string kTotal = "The selected attachments exceed the 24 MB Velmora total attachment safety limit.";

class AttachmentPickerTest : public ::testing::Test {
 protected:
  // Creates the file in the test's directory and returns its raw path, in the form in which the
  // dialog would report it.
  std::string file(const std::string& name, std::uint64_t size) {
    const auto path = dir / name;
    make_sized_file(path, size);
    return path.native();
  }

  // Scripts what the user does and then runs the pick. No value stands for cancelling, while an
  // empty list stands for a dialog that was confirmed with nothing chosen.
  auto pick(std::optional<std::vector<std::string>> answer) {
    dialogs.pick_answer = std::move(answer);
    return pick_email_attachments(dialogs);
  }

  TempDirectory dir;
  ScriptedFileDialogs dialogs;
};

// Checks the fixed digits too: the third group starts with the version, 4, and the fourth with a
// variant digit from 8 to b. Upper-case hex digits do not match.
bool is_uuid_v4(const std::string& id) {
  static const std::regex pattern("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(id, pattern);
}

TEST_F(AttachmentPickerTest, CancellingGivesAnEmptyListAndTheDialogHasItsTitle) {
  auto picked = pick(std::nullopt);
  ASSERT_TRUE(picked.has_value()) << picked.error();
  EXPECT_TRUE(picked->empty());
  EXPECT_EQ(dialogs.pick_titles, std::vector<std::string>{"Add email attachments"});

  // An empty choice takes the other path through the picker, the loop over no paths, and must give
  // the same result as cancelling.
  auto nothing_chosen = pick(std::vector<std::string>{});
  ASSERT_TRUE(nothing_chosen.has_value());
  EXPECT_TRUE(nothing_chosen->empty());
}

// The folder stands between the two files, so the test shows that skipping it neither ends the
// loop nor leaves a gap in the list. The empty file is a regular file and keeps its record, with
// size 0.
TEST_F(AttachmentPickerTest, RecordsFollowTheDialogOrderAndFoldersAreSkipped) {
  const auto pdf = file("Offer.pdf", 1234);
  const auto folder = (dir / "folder").native();
  std::filesystem::create_directory(folder);
  const auto notes = file("notes.txt", 0);

  auto picked = pick(std::vector<std::string>{pdf, folder, notes});
  ASSERT_TRUE(picked.has_value()) << picked.error();
  ASSERT_EQ(picked->size(), 2u);

  const auto& first = (*picked)[0];
  EXPECT_TRUE(is_uuid_v4(first.id)) << first.id;
  EXPECT_EQ(first.name, "Offer.pdf");
  EXPECT_EQ(first.path, pdf);
  EXPECT_EQ(first.size, 1234u);
  EXPECT_EQ(first.content_type, "application/pdf");
  // Comparing the whole text also fixes the order of the keys and the spelling `contentType`. The
  // id is random, so it is taken from the record itself.
  EXPECT_EQ(commands::to_compact_text(first.to_json()), R"({"id":")" + first.id + R"(","name":"Offer.pdf","path":")" +
                                                            pdf + R"(","size":1234,"contentType":"application/pdf"})");

  const auto& second = (*picked)[1];
  EXPECT_EQ(second.name, "notes.txt");
  EXPECT_EQ(second.size, 0u);
  EXPECT_EQ(second.content_type, "text/plain");
}

TEST_F(AttachmentPickerTest, PerFileAndTotalLimitsAtTheirEdges) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> sizes;
    std::string error;  // empty: accepted
  };
  // Both limits are inclusive. 20'971'520 + 4'194'304 is exactly 25'165'824 and passes, while
  // 4'194'305 as the second size is one byte too many. Twice 13'000'000 is 26'000'000, which
  // breaks the total although neither file breaks its own limit.
  const std::vector<Case> cases = {
      {"one file at the per-file limit", {20'971'520}, ""},
      {"one byte over the per-file limit", {20'971'521}, "file-0.bin" + kPerFile},
      {"exactly the total limit", {20'971'520, 4'194'304}, ""},
      {"one byte over the total limit", {20'971'520, 4'194'305}, kTotal},
      {"two files each within the per-file limit", {13'000'000, 13'000'000}, kTotal},
      {"an accepted file, then one over the per-file limit", {10, 20'971'521}, "file-1.bin" + kPerFile},
  };
  for (const auto& c : cases) {
    std::vector<std::string> paths;
    // The names start again at file-0.bin in each case, so make_sized_file must also give an
    // existing file its new size, larger or smaller.
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
      paths.push_back(file("file-" + std::to_string(i) + ".bin", c.sizes[i]));
    auto picked = pick(paths);
    if (c.error.empty()) {
      ASSERT_TRUE(picked.has_value()) << c.what << ": " << picked.error();
      ASSERT_EQ(picked->size(), c.sizes.size()) << c.what;
      for (std::size_t i = 0; i < c.sizes.size(); ++i) EXPECT_EQ((*picked)[i].size, c.sizes[i]) << c.what;
    } else {
      // All or nothing: the files accepted before the failure are not returned either.
      ASSERT_FALSE(picked.has_value()) << c.what;
      EXPECT_EQ(picked.error(), c.error) << c.what;
    }
  }
}

// Paths are not merged: each entry gets its own id and adds its size again.
TEST_F(AttachmentPickerTest, TheSameFileTwiceGivesTwoRecordsAndCountsTwice) {
  const auto small = file("small.csv", 100);
  auto picked = pick(std::vector<std::string>{small, small});
  ASSERT_TRUE(picked.has_value()) << picked.error();
  ASSERT_EQ(picked->size(), 2u);
  EXPECT_NE((*picked)[0].id, (*picked)[1].id);
  EXPECT_EQ((*picked)[0].path, (*picked)[1].path);

  // Each pick makes new ids, also for a file picked before.
  auto again = pick(std::vector<std::string>{small});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(std::set<std::string>({(*picked)[0].id, (*picked)[1].id, (*again)[0].id}).size(), 3u);

  // One copy is within both limits, but two add up to 26'000'000 bytes, over the total of
  // 25'165'824.
  const auto large = file("large.bin", 13'000'000);
  auto twice = pick(std::vector<std::string>{large, large});
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error(), kTotal);
}

TEST_F(AttachmentPickerTest, ANameThatIsNotUtf8IsReplacedInTheRecordAndInTheLimitText) {
  // The byte E9 would have to be followed by continuation bytes in UTF-8, but a dot follows, so
  // the name is not valid text.
  const auto path = file("caf\xE9.pdf", 42);
  auto picked = pick(std::vector<std::string>{path});
  ASSERT_TRUE(picked.has_value()) << picked.error();
  ASSERT_EQ(picked->size(), 1u);
  EXPECT_EQ((*picked)[0].name, "Attachment");
  // The path keeps its readable part and has EF BF BD, the UTF-8 form of the replacement character
  // U+FFFD, where the bad byte was. The type is still found, because the extension itself is
  // valid.
  EXPECT_EQ((*picked)[0].path, (dir.path() / "caf\xEF\xBF\xBD.pdf").native());
  EXPECT_EQ((*picked)[0].content_type, "application/pdf");
  EXPECT_EQ((*picked)[0].size, 42u);

  const auto big = file("gr\xF6\xDF.bin", 20'971'521);
  auto refused = pick(std::vector<std::string>{big});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Selected file" + kPerFile);
}

// The link and its target have different extensions, which shows where each value comes from: name
// and type from the chosen path, size from the file behind it.
TEST_F(AttachmentPickerTest, LinksAreFollowedAndUnreadableMetadataFailsTheWholePick) {
  const auto target = file("target.png", 77);
  const auto link = (dir / "link.gif").native();
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  auto followed = pick(std::vector<std::string>{link});
  ASSERT_TRUE(followed.has_value()) << followed.error();
  ASSERT_EQ(followed->size(), 1u);
  EXPECT_EQ((*followed)[0].name, "link.gif");  // the chosen name, the target's size
  EXPECT_EQ((*followed)[0].size, 77u);
  EXPECT_EQ((*followed)[0].content_type, "image/gif");

  const auto loop = (dir / "loop").native();
  // A link that points to itself can never be resolved, so stat() fails with ELOOP.
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  const auto dangling = (dir / "dangling.pdf").native();
  ASSERT_EQ(::symlink((dir / "gone").c_str(), dangling.c_str()), 0);

  struct Case {
    std::string path;
    std::string error;
  };
  // The explicit length 8 keeps the NUL byte and the four letters after it; without it the string
  // would end at "bad". The picker refuses that path itself, with EINVAL, before calling stat().
  const std::vector<Case> cases = {
      {(dir / "removed-since.pdf").native(), "Could not inspect selected attachment: No such file or directory"},
      {dangling, "Could not inspect selected attachment: No such file or directory"},
      {loop, "Could not inspect selected attachment: Too many levels of symbolic links"},
      {target + "/inside", "Could not inspect selected attachment: Not a directory"},
      {std::string("bad\0path", 8), "Could not inspect selected attachment: Invalid argument"},
  };
  for (const auto& c : cases) {
    // The good file comes first, so its record has already been built when the second path fails,
    // and it must not be returned.
    auto picked = pick(std::vector<std::string>{target, c.path});
    ASSERT_FALSE(picked.has_value()) << c.path;
    EXPECT_EQ(picked.error(), c.error);
  }
}

TEST(AttachmentContentTypeTest, TheLastExtensionDecidesInAnyLetterCase) {
  struct Case {
    std::string name;
    std::string type;
  };
  // Besides the known types, the cases cover names that end in the default type: the last
  // extension counts (gz, not tar), a trailing space belongs to the extension, and a non-ASCII
  // letter in front of "PDF" makes it a different extension even though it is valid UTF-8.
  const std::vector<Case> cases = {
      {"a.pdf", "application/pdf"},
      {"SCAN.PDF", "application/pdf"},
      {"a.txt", "text/plain"},
      {"a.csv", "text/csv"},
      {"a.htm", "text/html"},
      {"a.HTML", "text/html"},
      {"a.jpg", "image/jpeg"},
      {"a.Jpeg", "image/jpeg"},
      {"a.png", "image/png"},
      {"a.gif", "image/gif"},
      {"a.webp", "image/webp"},
      {"a.doc", "application/msword"},
      {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"a.xls", "application/vnd.ms-excel"},
      {"a.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"a.ppt", "application/vnd.ms-powerpoint"},
      {"a.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"a.zip", "application/zip"},
      {"archive.tar.gz", "application/octet-stream"},
      {"report.pdf.exe", "application/octet-stream"},
      {"README", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
      {".pdf", "application/octet-stream"},  // a hidden file's name, not an extension
      {"a.pdf ", "application/octet-stream"},
      {"a.p\xE9", "application/octet-stream"},
      {"a.\xC3\x89PDF", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for_file_name(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace velmora::files
