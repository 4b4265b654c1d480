#pragma once
// MIME text pieces of the messages we write ourselves (the Gmail raw message): line ends, the
// transfer encodings of text parts, encoded words for header values and RFC 2231 parameters.
// Everything written here is plain US-ASCII with CR LF line ends and lines within 78 characters.

#include <string>
#include <string_view>

namespace velmora::mail {

// Every line end (CR LF, a lone CR, a lone LF) becomes `line_end`.
std::string normalize_line_ends(std::string_view text, std::string_view line_end);

// Every line end becomes CR LF.
inline std::string crlf_line_ends(std::string_view text) { return normalize_line_ends(text, "\r\n"); }

// Whether text with CR LF line ends may travel as it is in an 8bit part: no NUL, no bare CR or
// LF, and no line over 998 bytes.
bool fits_8bit(std::string_view crlf_text);

// Quoted-printable of text with CR LF line ends (the line ends stay hard line breaks), lines of at
// most 76 characters.
std::string quoted_printable(std::string_view crlf_text);

// A header value: the text as it is when it is printable ASCII, folded at blanks so that no line of
// the header (with its name of `name_length` characters and ": ") runs past 78 characters;
// otherwise RFC 2047 encoded words (UTF-8, Base64), each within 75 characters and each complete
// UTF-8 characters, separated by CR LF and a space.
std::string header_text(std::string_view text, std::size_t name_length);

// A display name as a phrase: a quoted string (backslash and double quote escaped) when it is
// printable ASCII, otherwise encoded words as above.
std::string display_name_phrase(std::string_view name, std::size_t name_length);

// A mailbox header value: the phrase followed by the address in angle brackets, on a continuation
// line of its own when the phrase's last line has no room for it; the address alone without a
// phrase.
std::string mailbox_value(std::string_view phrase, std::string_view address, std::size_t name_length);

// "; name=value" for a MIME parameter: a quoted string when the value is short printable ASCII,
// otherwise RFC 2231 (UTF-8, percent-encoded), split into numbered sections on lines of their own.
std::string mime_parameter(std::string_view name, std::string_view value);

}  // namespace velmora::mail
