#pragma once
// Reads the meaning of the few responses the client needs: a tagged status, an EXISTS count and
// the UID and RFC822 items of a FETCH. Every input comes from the server and may be malformed; a
// malformed response gives an error text, never a guess. C++20 only, for the fuzz harness.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/mailbox/imap_response_reader.h"

namespace velmora::mailbox {

// "OK ...", "NO ...", "BAD ...", "PREAUTH ...", "BYE ..." (compared without regard to case).
struct ImapStatus {
  enum class Kind { ok, no, bad, preauth, bye, other };
  Kind kind = Kind::other;
  std::string word;  // the status word as the server wrote it
  std::string text;  // the rest of the line
};
ImapStatus parse_status(std::string_view text);

// "12 EXISTS" gives 12; anything else nothing.
std::optional<std::uint32_t> parse_exists(std::string_view text);

// "OK [UIDVALIDITY 3857529045] UIDs valid" gives 3857529045; anything else nothing.
std::optional<std::uint32_t> parse_uid_validity(std::string_view text);

struct FetchedMessage {
  std::uint32_t sequence = 0;
  std::optional<std::uint32_t> uid;
  std::optional<std::string> rfc822;  // NIL gives nothing
};

struct FetchParseResult {
  bool is_fetch = false;  // the response is "N FETCH ..."
  FetchedMessage message;
  std::string error;      // a FETCH response that does not follow the grammar

  bool ok() const { return error.empty(); }
};

// Reads an untagged response; takes the literals out of `response`.
FetchParseResult parse_fetch_response(ImapResponse& response);

}  // namespace velmora::mailbox
