#pragma once
// The note a campaign run keeps of the sends its providers accepted. The interface layer writes an
// accepted send's record here before it lets the next send take its place, and reads the notes
// back when an interrupted run resumes, so that a crash before the record reached the report store
// does not send the message again. Writing a note is one append to a small file (the kernel holds
// it once the call returns, whatever happens to the processes), which costs far less than a write
// of the report store from a busy page.
//
// Layout: <directory>/<campaign id as hex>.<run>.<segment>.jsonl, one compact JSON record per line.
// A run names itself; it moves to a new segment whenever it saves its report, and forgets the
// segments that a stored report holds.
//
// Beside them, <campaign id as hex>.<run>.handover.jsonl holds a line for every message of the run
// just before its end went to the server ({"handOver":true,"id","recipientEmail","attempt"}). A
// stored report can hold a record as still sending, so these lines outlive the run's segments: they
// are forgotten with the whole run, or with the campaign.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/json.h"

namespace velmora::files {

class AcceptedSendsJournal {
 public:
  explicit AcceptedSendsJournal(std::filesystem::path directory);

  // Appends each record (a JSON object with a string "id") as a line of the run's segment.
  std::expected<void, std::string> record(std::string_view campaign_id, std::string_view run, std::uint64_t segment,
                                          const std::vector<commands::Json>& records) const;

  // Notes that the record's message (its attempt `attempt`) is about to be handed over.
  std::expected<void, std::string> hand_over(std::string_view campaign_id, std::string_view run,
                                             std::string_view record_id, std::string_view recipient_email,
                                             std::uint64_t attempt) const;

  // Every noted record of the campaign, run by run (in name order) and segment by segment, each
  // run's hand-over lines after its segments; a line cut short by a crash is left out.
  std::expected<std::vector<commands::OrderedJson>, std::string> read(std::string_view campaign_id) const;

  // Removes the notes of the campaign: all of them, a run's (its hand-over lines too), or a run's
  // segments up to `through_segment`.
  std::expected<void, std::string> forget(std::string_view campaign_id, const std::optional<std::string>& run,
                                          std::optional<std::uint64_t> through_segment) const;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::expected<void, std::string> append(const std::string& campaign_prefix, std::string_view run,
                                          std::string_view part, const std::string& lines) const;

  std::filesystem::path directory_;
};

}  // namespace velmora::files
