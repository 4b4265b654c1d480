/*
 * Exercises name cleaning, writing and removal against the real file system. The fixture gives
 * each test its own temporary base directory and a target path below it that does not exist yet,
 * so a test first builds the situation it needs and then compares the exact error text and what is
 * left on disk. The last fixture covers the overloads that derive their directory from TMPDIR, and
 * puts that variable back afterwards.
 */
#include "core/files/generated_pdf_attachment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/files/generated_pdf_directory.h"
#include "core/files/temp_directory.h"

namespace velmora::files {
namespace {

// The message is repeated here because the implementation's constant is local to its source file;
// a change of wording has to be made in both places.
const std::string kOutside = "Refusing to remove a file outside the Velmora generated attachment directory.";
const std::string kLinkRefused = "Refusing to remove a symbolic link in place of a generated PDF attachment.";

// Builds `size` bytes of spaces and lays the header over the front, cut off if it does not fit.
// The default of 9 is exactly the header's length, and 0 gives an empty PDF.
GeneratedPdfAttachmentInput pdf(std::string name, std::size_t size = 9) {
  std::vector<std::uint8_t> bytes(size, 0x20);
  const std::string head = "%PDF-1.4\n";
  for (std::size_t i = 0; i < head.size() && i < size; ++i) bytes[i] = static_cast<std::uint8_t>(head[i]);
  return {std::move(name), std::move(bytes)};
}

// A directory that cannot be read gives an empty list, so an empty result alone does not prove
// that the directory exists.
std::vector<std::string> entries(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored))
    names.push_back(entry.path().filename().native());
  return names;
}

class GeneratedPdfTest : public ::testing::Test {
 protected:
  // Must stay declared before `dir`, whose initializer uses it.
  TempDirectory base;
  const std::filesystem::path dir = base / "velmora-generated-attachments";
};

TEST(GeneratedPdfNameTest, NamesAreTrimmedGivenTheirEndingAndFiltered) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // "report.pdf.txt" gains a second ending because only the last four bytes are looked at, while
  // "report.PDF" keeps its own in the original case.
  const std::vector<Case> cases = {
      {"Offer_ 2025_Q1.pdf", "Offer_ 2025_Q1.pdf"},
      {"Offer: 2025/Q1", "Offer_ 2025_Q1.pdf"},
      {"   ", "document.pdf"},
      {"", "document.pdf"},
      {"\xE3\x80\x80\t", "document.pdf"},  // only Unicode white space
      {"  Invoice 7  ", "Invoice 7.pdf"},
      {"report.PDF", "report.PDF"},
      {"report.Pdf", "report.Pdf"},
      {"report.pdf.txt", "report.pdf.txt.pdf"},
      {"R\xC3\xA9sum\xC3\xA9", "R_sum_.pdf"},  // one "_" per character, not per byte
      {"smile \xF0\x9F\x98\x80", "smile _.pdf"},
      {"tab\there", "tab_here.pdf"},
      {"../../etc/passwd", ".._.._etc_passwd.pdf"},
      {"a\\b|c?d*e<f>g\"h", "a_b_c_d_e_f_g_h.pdf"},
      {"keep-these_chars.ok", "keep-these_chars.ok.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_generated_pdf_name(c.input), c.expected) << c.input;
}

TEST_F(GeneratedPdfTest, WritesAnOwnerOnlyFileInAnOwnerOnlyDirectoryCreatedWithItsParents) {
  // Neither "missing" nor "parents" exists, so a plain mkdir() of the last component would fail.
  const auto nested = base / "missing" / "parents" / "velmora-generated-attachments";
  const auto input = pdf("Offer: 2025/Q1", 300);
  auto written = write_generated_pdf_attachment(input, nested);
  ASSERT_TRUE(written.has_value()) << written.error();

  EXPECT_EQ(mode_of(nested), 0700u);
  EXPECT_EQ(written->name, "Offer_ 2025_Q1.pdf");
  EXPECT_EQ(written->size, 300u);
  EXPECT_EQ(written->content_type, "application/pdf");
  EXPECT_EQ(written->path, (nested / (written->id + "-Offer_ 2025_Q1.pdf")).native());
  // A UUID in text form has 36 characters: 32 hexadecimal digits and 4 hyphens. Index 14 comes
  // after 8 digits, a hyphen, 4 digits and another hyphen, and holds the version digit.
  EXPECT_EQ(written->id.size(), 36u);
  EXPECT_EQ(written->id[14], '4');
  EXPECT_EQ(mode_of(written->path), 0600u);
  EXPECT_EQ(read_file(written->path), std::string(input.bytes.begin(), input.bytes.end()));

  // The same name again is a new file beside the first.
  auto second = write_generated_pdf_attachment(input, nested);
  ASSERT_TRUE(second.has_value()) << second.error();
  // Both calls clean the name to the same text; the fresh id in front keeps the paths apart.
  EXPECT_NE(second->path, written->path);
  EXPECT_EQ(entries(nested).size(), 2u);
}

TEST_F(GeneratedPdfTest, SizeChecksComeBeforeTheDiskIsTouched) {
  struct Case {
    std::size_t size;
    std::optional<std::string> error;
  };
  // The accepted size has to come last: it creates `dir`, and the refused cases check that `dir`
  // does not exist. The limit is 20 * 1024 * 1024 = 20'971'520, which is itself allowed, while one
  // byte more is not.
  const std::vector<Case> cases = {
      {0, "Generated PDF is empty."},
      {20'971'521, "Generated PDF exceeds the 20 MB Velmora per-file safety limit."},
      {20'971'520, std::nullopt},
  };
  for (const auto& c : cases) {
    auto written = write_generated_pdf_attachment(pdf("big", c.size), dir);
    if (c.error) {
      ASSERT_FALSE(written.has_value()) << c.size;
      EXPECT_EQ(written.error(), *c.error);
      EXPECT_FALSE(std::filesystem::exists(dir)) << "nothing may be created for a refused PDF";
    } else {
      ASSERT_TRUE(written.has_value()) << written.error();
      EXPECT_EQ(std::filesystem::file_size(written->path), c.size);
    }
  }
}

TEST_F(GeneratedPdfTest, AnExistingDirectoryIsUsedOnlyWhenItIsOurOwnRealDirectory) {
  // Our own directory with a loose mode is tightened.
  std::filesystem::create_directory(dir);
  ::chmod(dir.c_str(), 0755);
  // mkdir() reports EEXIST here, which is accepted, and the mode is then corrected through the
  // open descriptor.
  ASSERT_TRUE(write_generated_pdf_attachment(pdf("a"), dir).has_value());
  EXPECT_EQ(mode_of(dir), 0700u);
  // Frees the path so that a link can take its place in the next step.
  std::filesystem::remove_all(dir);

  // A link planted in its place is refused, and nothing lands where it points.
  const auto elsewhere = base / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  // The link points to a real directory, so following it would succeed; only a check of the link
  // itself can refuse it.
  ASSERT_EQ(::symlink(elsewhere.c_str(), dir.c_str()), 0);
  auto through_link = write_generated_pdf_attachment(pdf("a"), dir);
  ASSERT_FALSE(through_link.has_value());
  EXPECT_EQ(through_link.error(),
            "Could not create Velmora temporary attachment directory: " + dir.native() + " is a symbolic link");
  EXPECT_TRUE(entries(elsewhere).empty());
  // Removes the link and not the directory it points to.
  std::filesystem::remove(dir);

  // A file in its place.
  make_sized_file(dir, 1);
  auto over_file = write_generated_pdf_attachment(pdf("a"), dir);
  ASSERT_FALSE(over_file.has_value());
  EXPECT_EQ(over_file.error(),
            "Could not create Velmora temporary attachment directory: " + dir.native() + " is not a directory");
  std::filesystem::remove(dir);

  // A parent that cannot be a directory.
  make_sized_file(base / "plain-file", 1);
  // Fails while the parents are being made. The detail text comes from the system, so only the
  // fixed beginning is compared.
  auto bad_parent = write_generated_pdf_attachment(pdf("a"), base / "plain-file" / "velmora-generated-attachments");
  ASSERT_FALSE(bad_parent.has_value());
  EXPECT_TRUE(bad_parent.error().starts_with("Could not create Velmora temporary attachment directory: "))
      << bad_parent.error();
}

TEST_F(GeneratedPdfTest, ADirectoryOfAnotherUserIsRefusedForWritingAndRemoval) {
  // An ordinary user cannot give a directory away with chown(), so the situation can be built only
  // as root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
  std::filesystem::create_directory(dir);
  const auto planted = dir / "planted.pdf";
  make_sized_file(planted, 3);
  // The effective user is 0 at this point, so any other owner id makes the directory foreign. The
  // mode of 0777 set next shows that ownership decides, not missing permission.
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);

  auto written = write_generated_pdf_attachment(pdf("a"), dir);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(),
            "Could not create Velmora temporary attachment directory: " + dir.native() + " belongs to another user");
  // The owner is checked before the mode is tightened, so the refusal comes first and 0777 stays.
  EXPECT_EQ(mode_of(dir), 0777u);  // somebody else's directory is left as it is

  // The same directory check runs for removal, with the same detail behind a different prefix. The
  // planted file lies inside the directory and would otherwise qualify.
  auto removed = remove_generated_pdf_attachment(planted.native(), dir);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error(),
            "Could not inspect Velmora temporary attachment directory: " + dir.native() + " belongs to another user");
  EXPECT_TRUE(std::filesystem::exists(planted));
}

TEST_F(GeneratedPdfTest, AFailedWriteLeavesNoFileBehind) {
  // With ".pdf" the cleaned name has 244 bytes, and the id and hyphen add 37, giving 281. That is
  // over the usual limit of 255 bytes for one name, so openat() fails after the directory has been
  // made.
  auto written = write_generated_pdf_attachment(pdf(std::string(240, 'n')), dir);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Could not write generated PDF attachment: File name too long");
  EXPECT_TRUE(entries(dir).empty());
}

TEST_F(GeneratedPdfTest, RemovalDeletesOnlyFilesInsideTheDirectory) {
  auto written = write_generated_pdf_attachment(pdf("keep"), dir);
  ASSERT_TRUE(written.has_value()) << written.error();
  auto other = write_generated_pdf_attachment(pdf("other"), dir);
  ASSERT_TRUE(other.has_value()) << other.error();
  const auto outside = base / "outside.pdf";
  make_sized_file(outside, 5);
  // Lies inside by name but resolves to the outside file, so the location check refuses it before
  // the link check is reached.
  const auto link_out = dir / "link-out.pdf";
  ASSERT_EQ(::symlink(outside.c_str(), link_out.c_str()), 0);
  // Resolves to a generated file and so passes the location check; only the link check stops it.
  // Deleting by resolved name would remove `other` and leave the link.
  const auto link_in = dir / "link-in.pdf";
  ASSERT_EQ(::symlink(other->path.c_str(), link_in.c_str()), 0);
  // Shares the whole directory path as a text prefix, which a comparison of plain strings would
  // take for "inside".
  const auto sibling = base / "velmora-generated-attachments-other";
  std::filesystem::create_directory(sibling);
  make_sized_file(sibling / "x.pdf", 5);
  const auto link_elsewhere = base / "alias.pdf";
  ASSERT_EQ(::symlink(other->path.c_str(), link_elsewhere.c_str()), 0);

  struct Case {
    const char* what;
    std::string path;
    std::string error;
  };
  // The expected text shows which check answers: resolving the path comes first, then the
  // location, then the link test. The NUL case passes an explicit length of 2, since a plain
  // literal starting with NUL would give an empty string. Without the NUL check it would delete
  // the file at `written->path`.
  const std::vector<Case> refused = {
      {"a file outside that exists", outside.native(), kOutside},
      {"a path that climbs out", (dir / ".." / "outside.pdf").native(), kOutside},
      {"a sibling whose name starts with the directory's", (sibling / "x.pdf").native(), kOutside},
      {"a link inside that points outside", link_out.native(), kOutside},
      {"the directory itself", dir.native(), kOutside},
      {"the directory's parent", base.path().native(), kOutside},
      {"a link inside that points to a generated file", link_in.native(), kLinkRefused},
      {"a link elsewhere that points to a generated file", link_elsewhere.native(), kLinkRefused},
      {"a path that does not exist", (dir / "never-written.pdf").native(),
       "Could not inspect generated PDF attachment: No such file or directory"},
      {"an empty path", "", "Could not inspect generated PDF attachment: No such file or directory"},
      {"a path with a NUL byte", written->path + std::string("\0x", 2),
       "Could not inspect generated PDF attachment: Invalid argument"},
  };
  for (const auto& c : refused) {
    auto removed = remove_generated_pdf_attachment(c.path, dir);
    ASSERT_FALSE(removed.has_value()) << c.what;
    EXPECT_EQ(removed.error(), c.error) << c.what;
  }
  // The links and bad paths above led to these three files, so a removal that hit a target would
  // show here.
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(other->path));
  EXPECT_TRUE(std::filesystem::exists(written->path));

  // Through a link to the directory (canonical paths compared), then again once it is gone.
  const auto dir_alias = base / "dir-alias";
  ASSERT_EQ(::symlink(dir.c_str(), dir_alias.c_str()), 0);
  // Only a parent component is a link; the last one is the real file, so this path is accepted.
  const auto via_alias = dir_alias / std::filesystem::path(written->path).filename();
  ASSERT_TRUE(remove_generated_pdf_attachment(via_alias.native(), dir).has_value());
  EXPECT_FALSE(std::filesystem::exists(written->path));
  // Removal is not idempotent: the second call fails when the path is resolved.
  auto again = remove_generated_pdf_attachment(written->path, dir);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "Could not inspect generated PDF attachment: No such file or directory");

  ASSERT_TRUE(remove_generated_pdf_attachment(other->path, dir).has_value());
  EXPECT_FALSE(std::filesystem::exists(other->path));
}

TEST_F(GeneratedPdfTest, RemovalNeedsTheRealDirectory) {
  const auto outside = base / "victim.pdf";
  make_sized_file(outside, 5);
  // The directory is checked before the file, so the error speaks of the directory although the
  // file exists.
  auto missing = remove_generated_pdf_attachment(outside.native(), dir);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Could not inspect Velmora temporary attachment directory: No such file or directory");

  // A directory replaced by a link to where the victim lives would make the victim "inside".
  ASSERT_EQ(::symlink(base.path().c_str(), dir.c_str()), 0);
  // `dir` now resolves to the base directory, so the victim would have the relative name
  // "victim.pdf" and pass the location check. Refusing a linked directory is what protects it.
  auto through_link = remove_generated_pdf_attachment(outside.native(), dir);
  ASSERT_FALSE(through_link.has_value());
  EXPECT_EQ(through_link.error(),
            "Could not inspect Velmora temporary attachment directory: " + dir.native() + " is a symbolic link");
  EXPECT_TRUE(std::filesystem::exists(outside));
}

// The environment belongs to the whole process, so a changed TMPDIR would leak into later tests if
// it were not restored.
class TmpdirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies the text, because a later setenv() may invalidate the pointer from getenv().
    if (const char* value = std::getenv("TMPDIR")) saved_ = value;
  }
  void TearDown() override {
    if (saved_)
      ::setenv("TMPDIR", saved_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  // No value means the variable was unset, which is kept apart from set but empty.
  std::optional<std::string> saved_;
};

TEST_F(TmpdirTest, TheDirectoryLivesUnderTmpdirOrElseTmp) {
  // Has to be created before TMPDIR changes, since its own location comes from the system
  // temporary directory.
  TempDirectory base;
  ::setenv("TMPDIR", base.path().c_str(), 1);
  EXPECT_EQ(generated_attachment_directory(), base / "velmora-generated-attachments");
  // The overload without a directory looks TMPDIR up on each call, so the new value takes effect
  // at once.
  auto written = write_generated_pdf_attachment(pdf("default place"));
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(written->path, (base / "velmora-generated-attachments" / (written->id + "-default place.pdf")).native());
  ASSERT_TRUE(remove_generated_pdf_attachment(written->path).has_value());
  EXPECT_TRUE(entries(base / "velmora-generated-attachments").empty());

  ::setenv("TMPDIR", "relative-tmp", 1);
  // A relative value is joined to the current directory; the path is only computed, so it need not
  // exist.
  EXPECT_EQ(system_temp_directory(), std::filesystem::current_path() / "relative-tmp");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(system_temp_directory(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(generated_attachment_directory(), "/tmp/velmora-generated-attachments");
}

}  // namespace
}  // namespace velmora::files
