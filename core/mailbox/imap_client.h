#pragma once
// The few IMAP commands a mailbox scan needs (RFC 3501): the greeting, LOGIN, EXAMINE, one FETCH
// and LOGOUT, over any ImapTransport. Commands are tagged A1, A2, …; every server line is read
// through ImapResponseReader, so bytes inside a literal are never taken for a response.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mailbox/imap_response_parser.h"
#include "core/mailbox/imap_response_reader.h"
#include "core/mailbox/imap_transport.h"

namespace velmora::mailbox {

class ImapClient {
 public:
  explicit ImapClient(ImapTransport& transport, ImapReaderLimits limits = {});

  // Reads the server's greeting. True when the server says the session is already
  // authenticated (PREAUTH), so no LOGIN is needed.
  std::expected<bool, std::string> read_greeting();

  // LOGIN with each argument as a quoted string, or as a literal when it holds bytes a quoted
  // string cannot carry (8-bit bytes, CR, LF, NUL).
  std::expected<void, std::string> login(std::string_view username, std::string_view password);

  // EXAMINE: opens the mailbox read-only and answers its EXISTS count.
  std::expected<std::uint32_t, std::string> examine(std::string_view mailbox);
  // The UIDVALIDITY the last EXAMINE reported, if the server gave one.
  std::optional<std::uint32_t> uid_validity() const { return uid_validity_; }

  // FETCH of a sequence set ("451:500") with the given items ("(UID RFC822)"): hands every FETCH
  // response to `on_message` as it arrives, in the order the server sends them, so that a session
  // holds one message at a time. At most `max_messages` responses may carry a message body (the
  // number of messages asked for); a server that sends more is refused.
  using MessageVisitor = std::function<void(FetchedMessage&)>;
  std::expected<void, std::string> fetch(std::string_view sequence_set, std::string_view items,
                                         std::uint32_t max_messages, const MessageVisitor& on_message);

  // LOGOUT, waiting for its tagged answer.
  std::expected<void, std::string> logout();

  // LOGOUT written without reading anything back: for a caller that ignores its outcome and
  // closes the connection right after. Nothing may be sent or read on this client afterwards.
  std::expected<void, std::string> send_logout();

 private:
  using UntaggedHandler = std::function<std::expected<void, std::string>(ImapResponse&)>;

  // Sends a command whose parts are separated by synchronising literals (the server's "+" is
  // awaited before each part after the first) and reads until its tagged answer. Non-OK answers
  // become error texts.
  std::expected<void, std::string> run(const std::vector<std::string>& parts, const UntaggedHandler& on_untagged);
  std::expected<ImapResponse, std::string> next_response();
  std::string next_tag();

  ImapTransport& transport_;
  ImapResponseReader reader_;
  unsigned next_tag_ = 1;
  std::optional<std::uint32_t> uid_validity_;
  std::string bye_text_;  // set when the server announced that it is closing the session
};

// Appends `value` to a command as an IMAP string: quoted, or as a literal that starts a new part.
void append_imap_string(std::vector<std::string>& parts, std::string_view value);

}  // namespace velmora::mailbox
