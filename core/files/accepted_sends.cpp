#include "core/files/accepted_sends.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

std::expected<std::string, std::string> campaign_prefix(std::string_view campaign_id) {
  if (campaign_id.empty() || campaign_id.size() > kLongestCampaignId)
    return std::unexpected(std::string("The campaign id of an accepted send note is empty or too long."));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(campaign_id.size() * 2 + 1);
  for (unsigned char c : campaign_id) {
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return hex + ".";
}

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

// A note file of the campaign (its name starts with `prefix`): its run and segment.
struct NoteFile {
  std::filesystem::path path;
  std::string run;
  std::uint64_t segment = 0;
};

std::optional<NoteFile> note_file(const std::filesystem::path& path, const std::string& prefix) {
  const std::string name = path.filename().native();
  if (name.size() <= prefix.size() + std::strlen(kSuffix) || name.compare(0, prefix.size(), prefix) != 0 ||
      !name.ends_with(kSuffix))
    return std::nullopt;
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - std::strlen(kSuffix));
  const auto dot = middle.find('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string run = middle.substr(0, dot);
  const std::string digits = middle.substr(dot + 1);
  if (!valid_run(run) || digits.empty() || digits.size() > 19 ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return NoteFile{path, std::move(run), std::stoull(digits)};
}

std::vector<NoteFile> note_files(const std::filesystem::path& directory, const std::string& prefix) {
  std::vector<NoteFile> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (auto file = note_file(it->path(), prefix)) files.push_back(std::move(*file));
  }
  std::sort(files.begin(), files.end(), [](const NoteFile& a, const NoteFile& b) {
    return std::tie(a.run, a.segment) < std::tie(b.run, b.segment);
  });
  return files;
}

std::string failure_text(const char* what, int error) {
  return std::string("The accepted send note could not be ") + what + ": " + std::strerror(error);
}

std::expected<void, std::string> write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure_text("written", errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

AcceptedSendsJournal::AcceptedSendsJournal(std::filesystem::path directory) : directory_(std::move(directory)) {}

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
    lines += record.dump(-1, ' ', false, Json::error_handler_t::replace);
    lines += '\n';
  }
  if (lines.empty()) return {};

  const auto path = directory_ / (*prefix + std::string(run) + "." + std::to_string(segment) + kSuffix);
  constexpr int kFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(path.c_str(), kFlags, 0600);
  if (fd < 0 && errno == ENOENT) {
    // The first note: the directory is made, for the owner alone.
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) return std::unexpected(failure_text("stored", error.value()));
    ::chmod(directory_.c_str(), 0700);
    fd = ::open(path.c_str(), kFlags, 0600);
  }
  if (fd < 0) return std::unexpected(failure_text("stored", errno));
  auto written = write_all(fd, lines);
  ::close(fd);
  return written;
}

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
    if (through_segment && file.segment > *through_segment) continue;
    std::error_code error;
    std::filesystem::remove(file.path, error);
    if (error) return std::unexpected(failure_text("removed", error.value()));
  }
  return {};
}

}  // namespace velmora::files
