/*
 * Splits the server's byte stream into single responses, each with its kind, its text and the
 * literals taken out of it. next() alternates between read_line_piece() and read_literal() until a
 * piece ends without a literal marker, then sorts the joined line by its first characters. Both
 * helpers draw on fill() and its one buffer, so bytes beyond the current response wait there for
 * the next call. A failure is kept in error_ and ends the reader for good.
 */
#include "core/mailbox/imap_response_reader.h"

#include <algorithm>
#include <cstring>

namespace velmora::mailbox {

namespace {

constexpr std::size_t max_literal_digits = 10;

// Whole multiples are shortened: 1048576 gives "1 MiB", while 1048577 gives "1048577 bytes".
std::string describe_bytes(std::size_t bytes) {
  constexpr std::size_t mib = 1024 * 1024;
  if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

// Gives the N of a "{N}" that ends the line, -1 when there is no such marker, and -2 when N has
// too many digits. "RFC822 {5}" gives 5; "{}" and "{5} x" give -1.
long long trailing_literal_size(std::string_view line) {
  if (line.empty() || line.back() != '}') return -1;
  const std::size_t open = line.rfind('{');
  if (open == std::string_view::npos) return -1;
  const std::string_view digits = line.substr(open + 1, line.size() - open - 2);
  if (digits.empty()) return -1;
  for (char c : digits)
    if (c < '0' || c > '9') return -1;
  // With ten digits at most, the sum below cannot overflow a long long.
  if (digits.size() > max_literal_digits) return -2;
  long long size = 0;
  for (char c : digits) size = size * 10 + (c - '0');
  return size;
}

ImapResponseReader::ImapResponseReader(ImapTransport& transport, ImapReaderLimits limits)
    : transport_(transport), limits_(limits) {}

// Makes sure that at least one unread byte is buffered, and reads only when none is left. On
// false, either error_ holds a text or closed_ is set, and next() tells the two apart by closed_.
bool ImapResponseReader::fill() {
  if (begin_ < end_) return true;
  begin_ = end_ = 0;
  TransportResult r = transport_.read_some(buffer_, buffer_size);
  if (!r.ok()) {
    error_ = r.error;
    return false;
  }
  if (r.closed || r.count == 0) {
    closed_ = true;
    return false;
  }
  end_ = std::min(r.count, buffer_size);
  // Grows over the reader's whole life, literals included, and does not start again with each
  // response.
  session_bytes_ += end_;
  if (session_bytes_ > limits_.max_session_bytes) {
    error_ = "the IMAP server sent more than " + describe_bytes(limits_.max_session_bytes) + " in one session";
    return false;
  }
  return true;
}

// Appends everything up to and including the next LF, over as many reads as that takes. text_bytes
// runs on through all pieces of one response, so a literal in between does not restart the line
// limit.
bool ImapResponseReader::read_line_piece(std::string& line, std::size_t& text_bytes) {
  for (;;) {
    if (!fill()) return false;
    const char* start = buffer_ + begin_;
    const std::size_t available = end_ - begin_;
    const void* lf = std::memchr(start, '\n', available);
    const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1 : available;
    if (text_bytes + take > limits_.max_line_bytes + 2) {  // the CRLF does not count against the limit
      error_ = "the IMAP server sent a response line longer than " + std::to_string(limits_.max_line_bytes) +
               " bytes";
      return false;
    }
    line.append(start, take);
    text_bytes += take;
    begin_ += take;
    if (lf) return true;
  }
}

bool ImapResponseReader::read_literal(std::size_t size, std::string& out) {
  // Room for the whole literal at once (its size is within the literal limit): a buffer grown as
  // the bytes come would hold up to twice the literal and copy it at each growth, with the old and
  // the new buffer both held. Pages not yet written take no memory, so a literal announced and not
  // sent costs only what arrived.
  out.reserve(size);
  std::size_t remaining = size;
  while (remaining > 0) {
    if (!fill()) return false;
    const std::size_t take = std::min(remaining, end_ - begin_);
    out.append(buffer_ + begin_, take);
    begin_ += take;
    remaining -= take;
  }
  return true;
}

ImapReadResult ImapResponseReader::next() {
  ImapReadResult result;
  // After a failure the place in the stream is no longer known, so later calls repeat the first
  // error without reading.
  if (!error_.empty()) {
    result.error = error_;
    return result;
  }
  std::string line;
  std::size_t text_bytes = 0;
  std::size_t literal_bytes = 0;
  auto fail = [&](std::string text) {
    error_ = std::move(text);
    result.error = error_;
    return result;
  };

  for (;;) {
    // Only the new piece may be searched for a marker. When a bare CRLF follows the literal of
    // "RFC822 {5}", the joined line still ends in {5}, and a search of all of it would wait for a
    // second literal.
    const std::size_t piece_start = line.size();
    if (!read_line_piece(line, text_bytes)) {
      if (!closed_) return fail(error_);
      return fail(line.empty() && result.response.literals.empty()
                      ? "the IMAP server closed the connection"
                      : "the IMAP server closed the connection in the middle of a response");
    }
    line.pop_back();  // LF
    if (line.size() > piece_start && line.back() == '\r') line.pop_back();
    const long long size = trailing_literal_size(std::string_view(line).substr(piece_start));
    if (size == -1) break;
    // The test for -2 has to come before the cast. The limit covers all literals of one response
    // together: with 100 allowed and 60 used, {40} passes and {41} fails. The same check keeps
    // literal_bytes within the limit, so the subtraction cannot wrap.
    if (size == -2 || static_cast<unsigned long long>(size) > limits_.max_literal_bytes - literal_bytes)
      return fail("the IMAP server announced a literal larger than " + std::to_string(limits_.max_literal_bytes) +
                  " bytes");
    if (result.response.literals.size() >= limits_.max_literals_per_response)
      return fail("the IMAP server sent more than " + std::to_string(limits_.max_literals_per_response) +
                  " literals in one response");
    std::string literal;
    if (!read_literal(static_cast<std::size_t>(size), literal)) {
      if (!closed_) return fail(error_);
      return fail("the IMAP server closed the connection in the middle of a literal");
    }
    literal_bytes += static_cast<std::size_t>(size);
    result.response.literals.push_back(std::move(literal));
    // The position just after the marker's '}', by which the parser pairs a marker with its
    // literal.
    result.response.literal_ends.push_back(line.size());
  }

  ImapResponse& response = result.response;
  if (line.empty()) return fail("the IMAP server sent an empty response line");
  std::size_t prefix = 0;
  if (line[0] == '*' && (line.size() == 1 || line[1] == ' ')) {
    response.kind = ImapResponse::Kind::untagged;
    // A lone "*" has no space to skip, so the prefix is 1 and the text is empty.
    prefix = std::min<std::size_t>(2, line.size());
  } else if (line[0] == '+') {
    response.kind = ImapResponse::Kind::continuation;
    prefix = line.size() >= 2 && line[1] == ' ' ? 2 : 1;
  } else {
    const std::size_t space = line.find(' ');
    if (space == 0 || space == std::string::npos) return fail("the IMAP server sent a malformed response line");
    response.kind = ImapResponse::Kind::tagged;
    response.tag = line.substr(0, space);
    prefix = space + 1;
  }
  // A literal inside the tag ("{3}\r\nabc OK") is no response at all.
  for (std::size_t& end : response.literal_ends) {
    // For that example the joined line is "{3} OK": the marker ends at 3, before the prefix of 4.
    if (end < prefix) return fail("the IMAP server sent a malformed response line");
    // Counted from the start of the line until here, and from the start of response.text
    // afterwards.
    end -= prefix;
  }
  response.text = line.substr(prefix);
  return result;
}

}  // namespace velmora::mailbox
