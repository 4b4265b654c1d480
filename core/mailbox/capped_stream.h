#pragma once
// A GMime stream that keeps the first bytes written to it, up to a limit, and then refuses the
// rest: a part of any size is decoded or written out only as far as the limit, without the whole
// of it ever being held.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

struct _GMimeStream;

namespace velmora::mailbox {

struct CappedBytes {
  std::string bytes;
  bool cut = false;  // the writer had more to give than the limit took
};

// Runs `write` (a GMime write-to-stream call, answering -1 on failure) into a stream that keeps
// the first `limit` bytes. Nothing when the writer failed before reaching the limit; a writer
// stopped by the limit gives what the limit took, marked as cut.
std::optional<CappedBytes> write_capped(std::size_t limit, const std::function<long(_GMimeStream*)>& write);

}  // namespace velmora::mailbox
