#pragma once
// One message parsed with GMime: its headers, decoded as the standard requires (encoded words,
// folding), and its MIME tree for the text collection of the scans.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct _GMimeMessage;
struct _GByteArray;

namespace velmora::mailbox {

class ParsedMessage {
 public:
  // Nothing when the bytes do not parse as a message. The message reads `raw` in place, without a
  // copy: the bytes must outlive it.
  static std::optional<ParsedMessage> parse(std::string_view raw);

  // The first header of that name (compared without regard to case), decoded to UTF-8; nothing
  // when the message has none.
  std::optional<std::string> header(const char* name) const;

  // When the message itself is a multipart/report: its report-type parameter, lower-cased
  // ("delivery-status", "disposition-notification", "feedback-report"; empty when missing).
  // Nothing for any other type.
  std::optional<std::string> report_type() const;

  // True when the Return-Path header is the null path "<>", which delivery reports and other
  // automatic mail carry so that nothing answers them.
  bool has_null_return_path() const;

  _GMimeMessage* native() const { return message_.get(); }

 private:
  struct Unref {
    void operator()(_GMimeMessage* message) const;
  };
  // The caller's bytes seen as a byte array: let go without freeing them.
  struct Release {
    void operator()(_GByteArray* bytes) const;
  };
  std::unique_ptr<_GByteArray, Release> bytes_;       // declared first: outlives the message
  std::unique_ptr<_GMimeMessage, Unref> message_;
};

// What of a message is parsed. Of a header block longer than max_parsed_header_bytes, its first
// and its last lines within half that size each are parsed (the lines between are left out, the
// body kept); the body is parsed up to its max_parsed_boundary_lines-th line that begins with "--"
// (a part's boundary line), and the bytes past it are left out: what a scan reads of a message
// lies well within that (see mail_text.h), while a message of many thousands of parts or of a
// header block of megabytes would make a parsed tree many times its size.
inline constexpr std::size_t max_parsed_header_bytes = std::size_t{256} << 10;
inline constexpr std::size_t max_parsed_boundary_lines = 1000;
// Offsets into the message: [0, head_end) and [tail_start, body_end) are parsed, one after the
// other. A message within both limits: head_end == tail_start, body_end its size.
struct ParsedExtent {
  std::size_t head_end;
  std::size_t tail_start;
  std::size_t body_end;
};
ParsedExtent parsed_extent(std::string_view raw);

// GMime's one-time set-up, safe to call from any thread.
void ensure_gmime_initialised();

}  // namespace velmora::mailbox
