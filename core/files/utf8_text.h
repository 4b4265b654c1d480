#pragma once
// UTF-8 helpers for file names and paths, which are raw bytes on this system.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::files {

bool is_valid_utf8(std::string_view bytes);

// The bytes with every invalid sequence (each maximal ill-formed subpart) replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// Length in bytes of the character that starts at `bytes[at]`: the whole sequence when it is
// well formed, else 1 (an ill-formed byte counts as one character of its own).
std::size_t character_length(std::string_view bytes, std::size_t at);

// The text without the Unicode white space (the White_Space property) at both ends.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace velmora::files
