#pragma once
// The gathered form of the command bridge: one message carrying several requests, each the text of
// a single {cmd, args} message, and answers that travel back several at a time.
//
// A gathered message is the object {channel, first, requests}:
//   channel   the caller's own name for its requests (a fresh one per page), at most 128 characters;
//   first     the number of the first request; the others follow it one by one;
//   requests  the requests' texts joined with "\n" (JSON text never holds a raw line break); an
//             empty text carries no request and only asks for the answers that are ready.
// The answers are lines joined with "\n": "<number> =<result JSON>" for a result and
// "<number> !<error text as a JSON string>" for an error.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/dispatcher.h"

namespace velmora::commands {

inline constexpr std::size_t kMaxGatheredRequests = 256;
inline constexpr std::size_t kMaxChannelLength = 128;

struct GatheredMessage {
  std::string channel;
  std::uint64_t first = 0;
  std::vector<std::string_view> requests;  // views into the requests text given to read_gathered
};

// Checks the fields of a gathered message (each absent when the message lacks it or it has another
// type) and splits its requests. The views point into the text `requests` views.
std::expected<GatheredMessage, std::string> read_gathered(const std::optional<std::string>& channel,
                                                          std::optional<double> first,
                                                          std::optional<std::string_view> requests);

// Appends one answer line to `out`, which holds the lines gathered so far.
void append_answer_line(std::string& out, std::uint64_t number, bool ok, std::string_view text);

// Hands every request of a gathered message to the dispatcher, in order, to be answered exactly as
// the same single message (Dispatcher::dispatch_message_in_task: a request of an asynchronous
// command is read in its own task); `resolver_for` makes the resolver of the request with the
// given number.
void dispatch_gathered(Dispatcher& dispatcher, const GatheredMessage& message,
                       const std::function<ResolverPtr(std::uint64_t number)>& resolver_for);

}  // namespace velmora::commands
