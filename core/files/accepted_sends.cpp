/*
 * Keeps notes of accepted sends on disk as lines of JSON, in files named by campaign, run and
 * segment, with each run's hand-over lines in a file of their own. Both writing methods check
 * their input, build complete lines and pass them to one append step. Reading and forgetting go
 * the other way: they list the directory, take the file names apart again and work through the
 * matches in sorted order. The naming scheme is thus the link between the two halves, and a change
 * to one must be made in the other.
 */
#include "core/files/accepted_sends.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <fstream>
#include <system_error>
#include <tuple>
#include <utility>

namespace velmora::files {
namespace {

using commands::Json;

constexpr std::size_t kLongestCampaignId = 120;  // its hex form stays well within a file name
constexpr std::size_t kLongestRun = 64;
constexpr const char* kSuffix = ".jsonl";

// Writes the id as hex, so that a slash, a dot or any other byte in it cannot affect the path:
// "a/1" becomes "612f31.". The closing dot keeps ids apart when one begins with another: "a" gives
// "61.", which does not match the "6162." of "ab".
std::expected<std::string, std::string> campaign_prefix(std::string_view campaign_id) {
  if (campaign_id.empty() || campaign_id.size() > kLongestCampaignId)
    return std::unexpected(std::string("The campaign id of an accepted send note is empty or too long."));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(campaign_id.size() * 2 + 1);
  // Taken as unsigned, because a byte above 127 could otherwise be negative and index outside the
  // digits.
  for (unsigned char c : campaign_id) {
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return hex + ".";
}

// Neither dot nor slash is allowed. The dot separates the parts of a file name, so a run that held
// one could not be read back.
bool valid_run(std::string_view run) {
  if (run.empty() || run.size() > kLongestRun) return false;
  return std::all_of(run.begin(), run.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::expected<void, std::string> check_run(std::string_view run) {
  if (!valid_run(run)) return std::unexpected(std::string("The run name of an accepted send note is not valid."));
  return {};
}

constexpr const char* kHandOverPart = "handover";

// A note file of the campaign (its name starts with `prefix`): its run and segment, or the run's
// hand-over lines.
struct NoteFile {
  std::filesystem::path path;
  std::string run;
  std::uint64_t segment = 0;
  bool hand_over = false;
};

// Undoes the naming done in append. With the prefix "6331.", the name "6331.r1.7.jsonl" leaves
// "r1.7", which is run "r1" and segment 7. Any name that does not fit gives no value and is passed
// over, not reported as an error.
std::optional<NoteFile> note_file(const std::filesystem::path& path, const std::string& prefix) {
  const std::string name = path.filename().native();
  // The length test comes first: it guarantees a middle part of at least one character, so the
  // subtraction below cannot wrap around.
  if (name.size() <= prefix.size() + std::strlen(kSuffix) || name.compare(0, prefix.size(), prefix) != 0 ||
      !name.ends_with(kSuffix))
    return std::nullopt;
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - std::strlen(kSuffix));
  const auto dot = middle.find('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string run = middle.substr(0, dot);
  const std::string digits = middle.substr(dot + 1);
  if (valid_run(run) && digits == kHandOverPart) return NoteFile{path, std::move(run), 0, true};
  // Nineteen digits always fit in 64 bits, so stoull cannot throw here.
  if (!valid_run(run) || digits.empty() || digits.size() > 19 ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return NoteFile{path, std::move(run), std::stoull(digits)};
}

// A directory that does not exist yet gives an empty list, so reading or forgetting before the
// first note succeeds.
std::vector<NoteFile> note_files(const std::filesystem::path& directory, const std::string& prefix) {
  std::vector<NoteFile> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (auto file = note_file(it->path(), prefix)) files.push_back(std::move(*file));
  }
  // Segments compare as numbers, so 10 follows 9. False sorts before true, which puts a run's
  // hand-over lines after its segments. Runs are ordered by name, not by time.
  std::sort(files.begin(), files.end(), [](const NoteFile& a, const NoteFile& b) {
    return std::tie(a.run, a.hand_over, a.segment) < std::tie(b.run, b.hand_over, b.segment);
  });
  return files;
}

// A full disk is said in the user's words, with the folder it concerns.
std::string failure_text(const char* what, int error, const std::filesystem::path& directory) {
  std::string text = std::string("The accepted send note could not be ") + what + ": ";
  if (error == ENOSPC || error == EDQUOT) return text + "the disk that holds " + directory.native() + " is full.";
  return text + std::strerror(error) + " (" + directory.native() + ").";
}

// A single write may take only part of the text, so the loop goes on from where it stopped: after
// 60 of 100 bytes, the next call offers the last 40. A call interrupted by a signal is repeated.
std::expected<void, std::string> write_all(int fd, const std::string& text, const std::filesystem::path& directory) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure_text("written", errno, directory));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

// The current time as ISO-8601 UTC with milliseconds, as the page writes its times.
std::string utc_now() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Splits the milliseconds: 1714557600123 gives 1714557600 seconds and a remainder of 123,
  // printed as 2024-05-01T10:00:00.123Z.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

}  // namespace

AcceptedSendsJournal::AcceptedSendsJournal(std::filesystem::path directory) : directory_(std::move(directory)) {}

// Checks all records before writing, so one without a string id rejects the batch and leaves the
// file untouched. An empty batch succeeds without creating a file.
std::expected<void, std::string> AcceptedSendsJournal::record(std::string_view campaign_id, std::string_view run,
                                                              std::uint64_t segment,
                                                              const std::vector<Json>& records) const {
  auto prefix = campaign_prefix(campaign_id);
  if (!prefix) return std::unexpected(prefix.error());
  if (auto checked = check_run(run); !checked) return checked;
  std::string lines;
  for (const auto& record : records) {
    const auto id = record.is_object() ? record.find("id") : record.end();
    if (!record.is_object() || id == record.end() || !id->is_string())
      return std::unexpected(std::string("An accepted send note must be a record with an id."));
    // Line breaks inside strings are escaped, which keeps a record on one line. Invalid UTF-8 is
    // replaced, where the default handler would throw.
    lines += record.dump(-1, ' ', false, Json::error_handler_t::replace);
    lines += '\n';
  }
  if (lines.empty()) return {};
  return append(*prefix, run, std::to_string(segment), lines);
}

std::expected<void, std::string> AcceptedSendsJournal::hand_over(std::string_view campaign_id, std::string_view run,
                                                                 std::string_view record_id,
                                                                 std::string_view recipient_email,
                                                                 std::uint64_t attempt) const {
  auto prefix = campaign_prefix(campaign_id);
  if (!prefix) return std::unexpected(prefix.error());
  if (auto checked = check_run(run); !checked) return checked;
  if (record_id.empty()) return std::unexpected(std::string("An accepted send note must be a record with an id."));
  Json line = Json::object();
  // Marks the line, since read returns hand-over lines and notes in one list.
  line["handOver"] = true;
  line["id"] = record_id;
  line["campaignId"] = campaign_id;
  line["recipientEmail"] = recipient_email;
  line["attempt"] = attempt;
  line["at"] = utc_now();
  return append(*prefix, run, kHandOverPart, line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

std::expected<void, std::string> AcceptedSendsJournal::append(const std::string& prefix, std::string_view run,
                                                              std::string_view part, const std::string& lines) const {
  const auto path = directory_ / (prefix + std::string(run) + "." + std::string(part) + kSuffix);
  // O_APPEND puts each write at the current end of the file, O_NOFOLLOW refuses a symbolic link as
  // the file itself, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(path.c_str(), kFlags, 0600);
  if (fd < 0 && errno == ENOENT) {
    // The first note: the directory is made, for the owner alone.
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) return std::unexpected(failure_text("stored", error.value(), directory_));
    ::chmod(directory_.c_str(), 0700);
    fd = ::open(path.c_str(), kFlags, 0600);
  }
  if (fd < 0) return std::unexpected(failure_text("stored", errno, directory_));
  // The size before writing is the point to return to: if 40 of 90 new bytes reach a file of 200,
  // it is cut back to 200. Without a known size nothing is cut.
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0;
  auto written = write_all(fd, lines, directory_);
  // A line cut short (a full disk) would leave the file without its line end and glue the next
  // note onto it, which then no longer reads: the partial line is taken back.
  if (!written && sized) (void)::ftruncate(fd, before.st_size);
  ::close(fd);
  return written;
}

// Returns lines in the order of note_files, and within a file as they were written. Records with
// the same id are not merged.
std::expected<std::vector<commands::OrderedJson>, std::string> AcceptedSendsJournal::read(std::string_view campaign_id) const {
  auto prefix = campaign_prefix(campaign_id);
  if (!prefix) return std::unexpected(prefix.error());
  std::vector<commands::OrderedJson> records;
  for (const auto& file : note_files(directory_, *prefix)) {
    std::ifstream in(file.path);
    std::string line;
    while (std::getline(in, line)) {
      auto record = commands::OrderedJson::parse(line, nullptr, false);
      // A line cut short by a crash does not parse (or has no id): that send's note never completed.
      if (record.is_discarded() || !record.is_object() || !record.contains("id")) continue;
      records.push_back(std::move(record));
    }
  }
  return records;
}

// Without a run, the files of every run are candidates. The first failure ends the work; files
// already removed stay removed, and a repeated call goes on with the rest.
std::expected<void, std::string> AcceptedSendsJournal::forget(std::string_view campaign_id,
                                                              const std::optional<std::string>& run,
                                                              std::optional<std::uint64_t> through_segment) const {
  auto prefix = campaign_prefix(campaign_id);
  if (!prefix) return std::unexpected(prefix.error());
  if (run) {
    if (auto checked = check_run(*run); !checked) return checked;
  }
  for (const auto& file : note_files(directory_, *prefix)) {
    if (run && file.run != *run) continue;
    // A segment limit spares the hand-over file: with 3, segments 0 to 3 go, while segment 4 and
    // the hand-over lines stay. Without a limit they go too.
    if (through_segment && (file.hand_over || file.segment > *through_segment)) continue;
    std::error_code error;
    std::filesystem::remove(file.path, error);
    if (error) return std::unexpected(failure_text("removed", error.value(), directory_));
  }
  return {};
}

}  // namespace velmora::files
