#pragma once
// The text of a message as the scans read it: every leaf part decoded (transfer encoding and
// character set) and joined with line feeds, whatever its content type.

#include <string>
#include <vector>

#include "core/mailbox/parsed_message.h"

namespace velmora::mailbox {

// A multipart: its parts' texts in order, joined with a line feed. A leaf: its decoded body (an
// embedded message: its whole text), or an empty text when it cannot be decoded.
std::string collect_mail_text(const ParsedMessage& message);

// The same text without what a person's reply quotes: lines that begin with ">" (after blanks) in
// every part but HTML ones, and <blockquote> elements in HTML parts. Used only to decide whether a
// message is a bounce, so that a reply quoting words such as "returned mail" is not taken for one.
std::string collect_unquoted_mail_text(const ParsedMessage& message);

// Both texts above from one decoding of each leaf.
struct MailTexts {
  std::string whole;     // collect_mail_text
  std::string unquoted;  // collect_unquoted_mail_text
};
MailTexts collect_mail_texts(const ParsedMessage& message);

// The decoded bodies of the message's delivery-status reports (message/delivery-status and
// message/global-delivery-status parts, wherever they sit in the tree), in order.
std::vector<std::string> collect_delivery_status_parts(const ParsedMessage& message);

// The parts a message is made of itself: every leaf outside the originals it returns (embedded
// messages and text/rfc822-headers parts).
struct OwnParts {
  bool returns_original = false;     // an embedded message or a text/rfc822-headers part
  bool has_feedback_report = false;  // a message/feedback-report part (an abuse complaint's fields)
  std::vector<std::string> json_texts;  // the decoded own text/plain and application/json leaves
                                        // that begin with "{" (after blanks)
};
OwnParts collect_own_parts(const ParsedMessage& message);

// The text of the message's own leaves, joined with line feeds, with what they quote left out
// (as collect_unquoted_mail_text does), and without the originals it returns.
std::string collect_own_unquoted_text(const ParsedMessage& message);

// Helpers of the above, exposed for tests.
std::string drop_quoted_lines(std::string_view text);
std::string drop_blockquotes(std::string_view html);

}  // namespace velmora::mailbox
