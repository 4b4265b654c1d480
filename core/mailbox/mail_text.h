#pragma once
// The text of a message as the scans read it: every leaf part decoded (transfer encoding and
// character set) and joined with line feeds, whatever its content type.
//
// The scans read the start of each part, not all of it. What their rules look for stands near the
// start of a part: a failure notice's words and the recipient it names, a delivery report's
// fields, a notification's JSON, the first lines of a reply for its preview and its automatic
// reply words; while one part (an attachment, a returned original) may be as large as a message
// may be. So a leaf gives the first leaf_text_limit bytes of its decoded body (of its text, for an
// embedded message), decoding stops there, and a collected text keeps its first mail_text_limit
// bytes. A message whose parts are within these limits reads as a whole; for a larger one, what a
// scan holds of its text is bounded whatever its size, and the two scans of a sync can read several
// messages at once within a few MiB.

#include <cstddef>
#include <string>
#include <vector>

#include "core/mailbox/parsed_message.h"

namespace velmora::mailbox {

inline constexpr std::size_t leaf_text_limit = std::size_t{256} << 10;  // decoded bytes of one leaf
inline constexpr std::size_t mail_text_limit = std::size_t{1} << 20;    // bytes of one collected text,
                                                                       // cut at a character boundary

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
// message/global-delivery-status parts, wherever they sit in the tree), in order, until together
// they come to mail_text_limit bytes.
std::vector<std::string> collect_delivery_status_parts(const ParsedMessage& message);

// The parts a message is made of itself: every leaf outside the originals it returns (embedded
// messages and text/rfc822-headers parts).
struct OwnParts {
  bool returns_original = false;     // an embedded message or a text/rfc822-headers part
  bool has_feedback_report = false;  // a message/feedback-report part (an abuse complaint's fields)
  std::vector<std::string> json_texts;  // the decoded own text/plain and application/json leaves
                                        // that begin with "{" (after blanks), until together they
                                        // come to mail_text_limit bytes
};
OwnParts collect_own_parts(const ParsedMessage& message);

// The text of the message's own leaves, joined with line feeds, with what they quote left out
// (as collect_unquoted_mail_text does), and without the originals it returns.
std::string collect_own_unquoted_text(const ParsedMessage& message);

// Helpers of the above, exposed for tests.
std::string drop_quoted_lines(std::string_view text);
std::string drop_blockquotes(std::string_view html);

}  // namespace velmora::mailbox
