#pragma once
// Reading a file whole into memory, up to a limit. The limit holds while reading, so a file that
// grows past it after its size was looked at is refused too, and no more than the limit and one
// read's worth is ever taken in.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace velmora::platform {

struct WholeFileError {
  enum class Kind {
    CannotOpen,  // open(2) failed
    ReadFailed,  // read(2) failed
    TooLarge,    // more than max_bytes bytes
  };
  Kind kind;
  std::string detail;  // the system's text for the error; empty for TooLarge
};

// The file's bytes, at most max_bytes of them.
std::expected<std::string, WholeFileError> read_whole_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

}  // namespace velmora::platform
