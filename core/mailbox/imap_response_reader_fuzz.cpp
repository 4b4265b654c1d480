// libFuzzer target: arbitrary server bytes through the response reader and the FETCH, status and
// EXISTS parsers. The first input byte picks the chunk size the transport hands out, so splits at
// every place get tried. Invariants that the client relies on trap when broken.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/mailbox/imap_response_parser.h"
#include "core/mailbox/imap_response_reader.h"

namespace {

using namespace velmora::mailbox;

// Holds a view, not a copy, so the bytes it is given must outlive the transport; here they belong
// to the fuzzer's call.
class FuzzTransport final : public ImapTransport {
 public:
  FuzzTransport(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}

  // Hands out the smallest of the chunk, the capacity and what is left: with a chunk of 17 and 5
  // bytes left it returns 5. The chunk is at least 1, so a call with room in the buffer makes
  // progress until the input is used up, and then reports closed.
  TransportResult read_some(char* buffer, std::size_t capacity) override {
    TransportResult result;
    if (bytes_.empty()) {
      result.closed = true;
      return result;
    }
    std::size_t take = chunk_ < capacity ? chunk_ : capacity;
    if (take > bytes_.size()) take = bytes_.size();
    std::memcpy(buffer, bytes_.data(), take);
    bytes_.remove_prefix(take);
    result.count = take;
    return result;
  }

  TransportResult write_all(std::string_view bytes) override {
    TransportResult result;
    result.count = bytes.size();
    return result;
  }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
};

// Traps instead of using assert, so the checks also work in builds that define NDEBUG.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // 0 allows a whole reader buffer at once; other values give 1 to 17 bytes: 16 gives 17, and 17
  // wraps round to 1.
  const std::size_t chunk = data[0] == 0 ? ImapResponseReader::buffer_size : (data[0] % 17) + 1;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  ImapReaderLimits limits;
  // Low limits let short inputs run into them; the session limit keeps its default.
  limits.max_line_bytes = 512;
  limits.max_literal_bytes = 4096;
  limits.max_literals_per_response = 8;
  FuzzTransport transport(input, chunk);
  ImapResponseReader reader(transport, limits);

  std::size_t consumed = 0;
  for (int i = 0; i < 4096; ++i) {
    ImapReadResult read = reader.next();
    if (!read.ok()) {
      check(!read.error.empty());
      check(reader.next().error == read.error);  // a failed reader stays failed
      break;
    }
    ImapResponse& response = read.response;
    check(response.literals.size() == response.literal_ends.size());
    check(response.literals.size() <= limits.max_literals_per_response);
    check(response.text.size() <= limits.max_line_bytes + 2 * (response.literals.size() + 1));
    std::size_t literal_bytes = 0;
    std::size_t previous_end = 0;
    for (std::size_t k = 0; k < response.literals.size(); ++k) {
      const std::size_t end = response.literal_ends[k];
      // Ends may not go backwards, and each must sit just past a closing brace. The test for end >
      // 0 has to come before the index end - 1, which would wrap round at 0.
      check(end <= response.text.size() && end >= previous_end && end > 0 && response.text[end - 1] == '}');
      previous_end = end;
      literal_bytes += response.literals[k].size();
    }
    check(literal_bytes <= limits.max_literal_bytes);
    // The sum leaves out prefixes, tags and line ends, so it can only fall short of the bytes
    // supplied.
    consumed += response.text.size() + literal_bytes;
    check(consumed <= input.size());  // nothing is invented
    if (response.kind == ImapResponse::Kind::tagged) check(!response.tag.empty());

    (void)parse_status(response.text);
    (void)parse_exists(response.text);
    if (response.kind == ImapResponse::Kind::untagged) {
      FetchParseResult fetch = parse_fetch_response(response);
      if (fetch.ok() && fetch.is_fetch) {
        check(fetch.message.sequence != 0);
        if (fetch.message.uid) check(*fetch.message.uid != 0);
        if (fetch.message.rfc822) check(fetch.message.rfc822->size() <= input.size());
      }
      // An untagged response of another sort is not an error: the parser may fail only on what it
      // recognised as a FETCH.
      if (!fetch.is_fetch) check(fetch.ok());
    }
  }
  return 0;
}
