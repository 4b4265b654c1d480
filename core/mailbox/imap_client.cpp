/*
 * Drives an IMAP session one command at a time over a transport. Each command is a list of parts,
 * split wherever a literal starts; run() tags and sends them, passes untagged responses to the
 * command's handler, and turns the tagged answer into success or an error text. The greeting has
 * to be read first, because it is untagged and belongs to no command. A BYE text is remembered, so
 * that a later failed read can report why the session ended.
 */
#include "core/mailbox/imap_client.h"

#include <utility>

namespace velmora::mailbox {

namespace {

bool quotable(std::string_view value) {
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 0 || u >= 0x80 || c == '\r' || c == '\n') return false;
  }
  return true;
}

std::string status_error(const ImapStatus& status) {
  return status.text.empty() ? status.word : status.word + " " + status.text;
}

}  // namespace

// The value a"b is sent quoted as "a\"b". A value of 6 bytes that cannot be quoted ends the
// current part with {6} and CRLF, and its raw bytes start the next part. The length counts bytes,
// not characters. An empty value becomes a pair of quotes.
void append_imap_string(std::vector<std::string>& parts, std::string_view value) {
  if (parts.empty()) parts.emplace_back();
  if (quotable(value)) {
    std::string& part = parts.back();
    part.push_back('"');
    for (char c : value) {
      if (c == '"' || c == '\\') part.push_back('\\');
      part.push_back(c);
    }
    part.push_back('"');
    return;
  }
  parts.back() += "{" + std::to_string(value.size()) + "}\r\n";
  parts.emplace_back(value);
}

ImapClient::ImapClient(ImapTransport& transport, ImapReaderLimits limits)
    : transport_(transport), reader_(transport, limits) {}

std::string ImapClient::next_tag() { return "A" + std::to_string(next_tag_++); }

std::expected<ImapResponse, std::string> ImapClient::next_response() {
  ImapReadResult read = reader_.next();
  if (!read.ok()) {
    // Once the server has said BYE, a failed read is the expected end, and the server's own words
    // explain it better than the transport's.
    if (!bye_text_.empty()) return std::unexpected("the IMAP server ended the session: " + bye_text_);
    return std::unexpected(std::move(read.error));
  }
  return std::move(read.response);
}

std::expected<bool, std::string> ImapClient::read_greeting() {
  auto response = next_response();
  if (!response) return std::unexpected(response.error());
  if (response->kind != ImapResponse::Kind::untagged)
    return std::unexpected("the IMAP server sent an unexpected greeting");
  const ImapStatus status = parse_status(response->text);
  switch (status.kind) {
    case ImapStatus::Kind::ok:
      return false;
    case ImapStatus::Kind::preauth:
      return true;
    case ImapStatus::Kind::bye:
      return std::unexpected("the IMAP server refused the session: " + status_error(status));
    default:
      return std::unexpected("the IMAP server sent an unexpected greeting");
  }
}

std::expected<void, std::string> ImapClient::run(const std::vector<std::string>& parts,
                                                  const UntaggedHandler& on_untagged) {
  const std::string tag = next_tag();
  std::optional<ImapStatus> early_answer;

  // Reads until the tagged answer (true) or, when `until_continuation`, a "+" (false).
  auto read_until = [&](bool until_continuation) -> std::expected<bool, std::string> {
    for (;;) {
      auto response = next_response();
      if (!response) return std::unexpected(response.error());
      switch (response->kind) {
        case ImapResponse::Kind::continuation:
          if (until_continuation) return false;
          break;  // not ours to answer
        case ImapResponse::Kind::tagged:
          if (response->tag == tag) {
            early_answer = parse_status(response->text);
            return true;
          }
          break;  // a tag we never sent
        case ImapResponse::Kind::untagged: {
          const ImapStatus status = parse_status(response->text);
          // BYE does not stop the reading: in a LOGOUT the server sends it before the tagged OK,
          // which is still to come.
          if (status.kind == ImapStatus::Kind::bye) bye_text_ = status_error(status);
          if (on_untagged) {
            auto handled = on_untagged(*response);
            // Stopping here leaves the rest of this command's responses unread on the connection.
            if (!handled) return std::unexpected(handled.error());
          }
          break;
        }
      }
    }
  };

  // For a LOGIN whose password needs a literal, the first part carries the tag, the user name and
  // the length, then waits for "+"; the second carries the password and the closing CRLF, then
  // waits for the tagged answer.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string bytes = i == 0 ? tag + " " + parts[i] : parts[i];
    // Earlier parts already end in the CRLF of their literal's length, so only the last one needs
    // it added.
    if (i + 1 == parts.size()) bytes += "\r\n";
    TransportResult written = transport_.write_all(bytes);
    if (!written.ok()) return std::unexpected(std::move(written.error));
    auto answered = read_until(i + 1 < parts.size());
    if (!answered) return std::unexpected(answered.error());
    // A server may refuse a literal with a tagged NO instead of "+". The remaining parts must then
    // stay unsent, or it would read them as new commands.
    if (*answered) break;  // the tagged answer came (possibly before every part was sent)
  }
  if (!early_answer) return std::unexpected("the IMAP server did not answer the command");
  if (early_answer->kind != ImapStatus::Kind::ok) return std::unexpected(status_error(*early_answer));
  return {};
}

std::expected<void, std::string> ImapClient::login(std::string_view username, std::string_view password) {
  std::vector<std::string> parts{"LOGIN "};
  append_imap_string(parts, username);
  // After a literal user name this space lands behind its bytes in the new part, which is where
  // the command continues.
  parts.back() += " ";
  append_imap_string(parts, password);
  return run(parts, nullptr);
}

std::expected<std::uint32_t, std::string> ImapClient::examine(std::string_view mailbox) {
  std::vector<std::string> parts{"EXAMINE "};
  append_imap_string(parts, mailbox);
  std::optional<std::uint32_t> exists;
  // Cleared first, so that a failed EXAMINE, or one that reports no UIDVALIDITY, does not leave
  // the previous mailbox's value behind.
  uid_validity_.reset();
  auto done = run(parts, [&](ImapResponse& response) -> std::expected<void, std::string> {
    if (auto count = parse_exists(response.text)) exists = count;
    if (auto validity = parse_uid_validity(response.text)) uid_validity_ = validity;
    return {};
  });
  if (!done) return std::unexpected(done.error());
  if (!exists) return std::unexpected("the IMAP server did not report how many messages the mailbox holds");
  return *exists;
}

std::expected<void, std::string> ImapClient::fetch(std::string_view sequence_set, std::string_view items,
                                                   std::uint32_t max_messages, const MessageVisitor& on_message) {
  std::uint32_t bodies = 0;
  std::vector<std::string> parts{"FETCH " + std::string(sequence_set) + " " + std::string(items)};
  return run(parts, [&](ImapResponse& response) -> std::expected<void, std::string> {
    FetchParseResult parsed = parse_fetch_response(response);
    if (!parsed.ok()) return std::unexpected(std::move(parsed.error));
    if (!parsed.is_fetch) return {};
    // Only responses with a body count, so a bare flag update does not use up the allowance. With
    // max_messages 50, the 51st body ends the command and is not handed to the visitor.
    if (parsed.message.rfc822 && ++bodies > max_messages)
      return std::unexpected("the IMAP server sent more messages than were asked for");
    on_message(parsed.message);
    return {};
  });
}

std::expected<void, std::string> ImapClient::logout() { return run({"LOGOUT"}, nullptr); }

std::expected<void, std::string> ImapClient::send_logout() {
  TransportResult written = transport_.write_all(next_tag() + " LOGOUT\r\n");
  if (!written.ok()) return std::unexpected(std::move(written.error));
  return {};
}

}  // namespace velmora::mailbox
