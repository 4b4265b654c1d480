/*
 * Turns the text of one server response into a status, a number or the parts of a FETCH, without
 * touching the connection. Keywords are compared without regard to ASCII case, and numbers go
 * through parse_u32(). parse_fetch_response() first decides whether the response is a FETCH at
 * all, then walks its item list with a FetchCursor, which moves through the text and takes the
 * literals from the response in order. Items that are not wanted are still parsed and then
 * dropped, so a syntax error in one of them makes the whole response malformed.
 */
#include "core/mailbox/imap_response_parser.h"

#include <utility>

namespace velmora::mailbox {

namespace {

// Bounds the recursion of value(), so that nested parentheses from the server cannot exhaust the
// stack. Depth counts from 0: 64 nested lists pass and the 65th is refused.
constexpr int max_list_depth = 64;

// Independent of the locale; bytes outside a to z compare as they are.
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ascii_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of 1 to 10 digits that fits 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view digits) {
  // Ten digits keep the sum far below the 64-bit limit, so one range check at the end is enough:
  // 4294967295 passes and 4294967296 fails there. Eleven digits are refused even when they are
  // leading zeros.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

bool is_value_char(char c) {
  // Where char is signed, a byte such as 0xC3 would be negative and fail the comparison with 0x20.
  // Backslash, ']' and '}' count as value characters, so a flag such as \Seen is read as an atom.
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u != 0x7F && c != '(' && c != ')' && c != '"' && c != '{';
}

// Walks the item list of one FETCH response.
class FetchCursor {
 public:
  // Holds a view into response.text, so the response has to outlive the cursor and its text must
  // not change meanwhile. Only the literals are moved out.
  explicit FetchCursor(ImapResponse& response) : response_(response), text_(response.text) {}

  std::size_t pos = 0;

  bool at_end() const { return pos >= text_.size(); }
  // The NUL given at the end equals none of the characters asked for in this code, so consume()
  // needs no bounds check of its own.
  char peek() const { return at_end() ? '\0' : text_[pos]; }
  bool consume(char c) {
    if (peek() != c) return false;
    ++pos;
    return true;
  }

  std::string_view take_while_value_chars() {
    const std::size_t start = pos;
    while (!at_end() && is_value_char(text_[pos])) ++pos;
    return text_.substr(start, pos - start);
  }

  // An item name: an atom, an optional "[section]" and an optional "<origin>".
  bool item_name(std::string_view& name) {
    const std::size_t start = pos;
    while (!at_end() && is_value_char(text_[pos]) && text_[pos] != '[' && text_[pos] != '<') ++pos;
    if (pos == start) return false;
    name = text_.substr(start, pos - start);
    // A section may hold spaces and parentheses, as in BODY[HEADER.FIELDS (FROM TO)]<0>, so
    // everything up to ']' is skipped. The name stays BODY, without section or origin.
    if (consume('[')) {
      while (!at_end() && text_[pos] != ']') ++pos;
      if (!consume(']')) return false;
    }
    if (consume('<')) {
      const std::size_t digits = pos;
      while (!at_end() && is_digit(text_[pos])) ++pos;
      if (pos == digits || !consume('>')) return false;
    }
    return true;
  }

  // A quoted string; `out` is null when the content is not wanted.
  bool quoted(std::string* out) {
    if (!consume('"')) return false;
    while (!at_end()) {
      char c = text_[pos++];
      if (c == '"') return true;
      if (c == '\\') {
        if (at_end()) return false;
        c = text_[pos++];
        // A quote and a backslash are the only characters that may be escaped; they are stored
        // below without the backslash in front.
        if (c != '"' && c != '\\') return false;
      } else if (c == '\r' || c == '\n') {
        return false;
      }
      if (out) out->push_back(c);
    }
    return false;
  }

  // A literal marker "{N}" that the reader matched with its bytes.
  bool literal(std::string* out) {
    if (!consume('{')) return false;
    while (!at_end() && is_digit(text_[pos])) ++pos;
    if (!consume('}')) return false;
    // The digits are not compared with the size. What counts is that the reader recorded a literal
    // ending at this very position; a "{5}" in the middle of a line has no such entry and fails.
    if (next_literal_ >= response_.literals.size() || response_.literal_ends[next_literal_] != pos) return false;
    // Moves on even when the content is not wanted. Otherwise the next marker would be held
    // against this literal's position and fail.
    std::string& bytes = response_.literals[next_literal_++];
    if (out) *out = std::move(bytes);
    return true;
  }

  enum class Kind { atom, string, list };

  // One value; a string's content goes to `string_out` when it is not null.
  bool value(Kind& kind, std::string_view& atom, std::string* string_out, int depth) {
    const char c = peek();
    if (c == '"') {
      kind = Kind::string;
      return quoted(string_out);
    }
    if (c == '{') {
      kind = Kind::string;
      return literal(string_out);
    }
    if (c == '(') {
      kind = Kind::list;
      if (depth >= max_list_depth) return false;
      ++pos;
      if (consume(')')) return true;
      for (;;) {
        Kind inner;
        std::string_view inner_atom;
        // Strings inside a list are checked and dropped, but their literals are still used up.
        if (!value(inner, inner_atom, nullptr, depth + 1)) return false;
        if (consume(')')) return true;
        if (!consume(' ')) return false;
      }
    }
    kind = Kind::atom;
    atom = take_while_value_chars();
    // Empty when a ')' or the end of the text stands where a value should begin.
    return !atom.empty();
  }

 private:
  ImapResponse& response_;
  std::string_view text_;
  std::size_t next_literal_ = 0;
};

}  // namespace

ImapStatus parse_status(std::string_view text) {
  ImapStatus status;
  const std::size_t space = text.find(' ');
  // Without a space the word is the whole text and the rest is empty, so a bare "OK" counts as ok.
  // "OKAY" equals none of the words and stays other.
  const std::string_view word = text.substr(0, space);
  status.word = std::string(word);
  status.text = space == std::string_view::npos ? std::string() : std::string(text.substr(space + 1));
  if (equals_ascii_ignoring_case(word, "OK"))
    status.kind = ImapStatus::Kind::ok;
  else if (equals_ascii_ignoring_case(word, "NO"))
    status.kind = ImapStatus::Kind::no;
  else if (equals_ascii_ignoring_case(word, "BAD"))
    status.kind = ImapStatus::Kind::bad;
  else if (equals_ascii_ignoring_case(word, "PREAUTH"))
    status.kind = ImapStatus::Kind::preauth;
  else if (equals_ascii_ignoring_case(word, "BYE"))
    status.kind = ImapStatus::Kind::bye;
  return status;
}

std::optional<std::uint32_t> parse_exists(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  // Everything after the first space has to be the keyword, so "24 EXISTS more" gives nothing.
  if (!equals_ascii_ignoring_case(text.substr(space + 1), "EXISTS")) return std::nullopt;
  return parse_u32(text.substr(0, space));
}

std::optional<std::uint32_t> parse_uid_validity(std::string_view text) {
  const ImapStatus status = parse_status(text);
  if (status.kind != ImapStatus::Kind::ok) return std::nullopt;
  const std::string_view rest = status.text;
  constexpr std::string_view code = "[UIDVALIDITY ";
  // The code is 13 characters long, its last one a space. In "[UIDVALIDITY 7]" the bracket is then
  // found at 14, and substr(13, 1) gives "7".
  if (rest.size() <= code.size() || !equals_ascii_ignoring_case(rest.substr(0, code.size()), code)) return std::nullopt;
  const std::size_t close = rest.find(']', code.size());
  if (close == std::string_view::npos) return std::nullopt;
  return parse_u32(rest.substr(code.size(), close - code.size()));
}

FetchParseResult parse_fetch_response(ImapResponse& response) {
  FetchParseResult result;
  const std::string_view text = response.text;

  // "N FETCH (" decides whether this is a FETCH response at all.
  std::size_t pos = 0;
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  // Being no FETCH is not an error: is_fetch stays false and the error stays empty.
  if (pos == 0 || pos >= text.size() || text[pos] != ' ') return result;
  const std::string_view number = text.substr(0, pos);
  const std::size_t word_end = text.find(' ', pos + 1);
  // Without a second space the word runs to the end, so "1 FETCH" is recognised here and refused
  // below for its missing list.
  const std::string_view word = text.substr(pos + 1, word_end == std::string_view::npos ? std::string_view::npos
                                                                                         : word_end - pos - 1);
  if (!equals_ascii_ignoring_case(word, "FETCH")) return result;
  result.is_fetch = true;

  // is_fetch stays true, which separates a broken FETCH from another kind of response. Fields read
  // before the error may remain in the message.
  const auto malformed = [&result] {
    result.error = "the IMAP server sent a malformed FETCH response";
    return std::move(result);
  };
  const auto sequence = parse_u32(number);
  if (!sequence || *sequence == 0 || word_end == std::string_view::npos) return malformed();
  result.message.sequence = *sequence;

  FetchCursor cursor(response);
  cursor.pos = word_end + 1;
  if (!cursor.consume('(')) return malformed();
  // An empty list is accepted and leaves uid and rfc822 unset.
  if (!cursor.consume(')')) {
    for (;;) {
      std::string_view name;
      if (!cursor.item_name(name) || !cursor.consume(' ')) return malformed();
      const bool is_uid = equals_ascii_ignoring_case(name, "UID");
      const bool is_body = equals_ascii_ignoring_case(name, "RFC822");
      FetchCursor::Kind kind;
      std::string_view atom;
      std::string body;
      if (!cursor.value(kind, atom, is_body ? &body : nullptr, 0)) return malformed();
      if (is_uid) {
        const auto uid = kind == FetchCursor::Kind::atom ? parse_u32(atom) : std::nullopt;
        if (!uid || *uid == 0) return malformed();
        result.message.uid = uid;
      } else if (is_body) {
        // A repeated RFC822 replaces the earlier one, and NIL clears it. A list or another atom is
        // refused.
        if (kind == FetchCursor::Kind::string)
          result.message.rfc822 = std::move(body);
        else if (kind == FetchCursor::Kind::atom && equals_ascii_ignoring_case(atom, "NIL"))
          result.message.rfc822.reset();
        else
          return malformed();
      }
      if (cursor.consume(')')) break;
      if (!cursor.consume(' ')) return malformed();
    }
  }
  // Spaces after the list are tolerated; other trailing text is not.
  while (cursor.consume(' ')) {
  }
  if (!cursor.at_end()) return malformed();
  return result;
}

}  // namespace velmora::mailbox
