#pragma once
// How a reply is read: the writer's address and name, whether it was sent automatically, and a
// one-line preview.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::mailbox {

// The first e-mail address in the value, trimmed and lower-cased.
std::optional<std::string> extract_email_address(std::string_view value);

// The From value without the (lower-cased) address, angle brackets and double quotes, trimmed of
// blanks and commas; the address itself when nothing remains.
std::string extract_sender_name(std::string_view from, std::string_view address);

// The headers that mark automatic mail; a missing header is an empty text.
struct AutoReplyHeaders {
  std::string auto_submitted;
  std::string precedence;
  std::string x_auto_response_suppress;
};
bool is_auto_reply(const AutoReplyHeaders& headers, std::string_view subject, std::string_view text);

// The text's lines, trimmed, without empty lines, quoted lines (">") and lines that begin with
// "On ", joined with single spaces; cut to 300 code points followed by "…" when longer.
std::string create_reply_preview(std::string_view text);

}  // namespace velmora::mailbox
