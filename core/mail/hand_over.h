#pragma once
// A campaign run's note that a message is about to be handed over: written just before the end of
// the message reaches the server (SMTP's final dot, a provider's send request), so that after a
// crash the run can tell a message that never reached the server (no note: it is sent) from one
// that may have been delivered (a note and no acceptance: the user decides). A message whose note
// cannot be written is not handed over.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "core/commands/json.h"

namespace velmora::mail {

// Which record of which run the message belongs to, as the page names them.
struct HandOverNote {
  std::string campaign_id;
  std::string run;
  std::string record_id;
  std::string recipient_email;
  std::uint64_t attempt = 0;  // the record's attempt that sends the message, counted from 1
  static std::expected<HandOverNote, std::string> from_json(const commands::Json& value);
};

// Writes a note; an error says why it was not written.
using HandOverLog = std::function<std::expected<void, std::string>(const HandOverNote&)>;

// Called just before the end of a message goes out; an error stops the send before the server can
// take the message.
using BeforeHandOver = std::function<std::expected<void, std::string>()>;

// The hook that notes `note` through `log`; empty when there is nothing to note. The first error
// is kept in `refusal`, so that the command can tell it from the server's failures.
BeforeHandOver hand_over_hook(const HandOverLog& log, const std::optional<HandOverNote>& note,
                              std::optional<std::string>& refusal);

// The command's error text for a message that was not handed over because its note failed.
std::string hand_over_refused_text(const std::string& reason);

}  // namespace velmora::mail
