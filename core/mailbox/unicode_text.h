#pragma once
// Text helpers of the mailbox scans. Every text is UTF-8; lengths of cut texts count code points.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::mailbox {

// Removes Unicode White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

// The full Unicode lower-case mapping (so "İ" and "Σ" map as the Unicode tables say).
std::string lower_case(std::string_view text);

// Whether lower_case(text) contains any of `phrases`, which must be ASCII and lower case. An ASCII
// text is searched in place, in one pass for all phrases; any other text is lower-cased first.
bool lowered_contains_any(std::string_view text, std::span<const std::string_view> phrases);

bool is_ascii(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);
// Replaces every ill-formed sequence with U+FFFD.
std::string make_valid_utf8(std::string_view bytes);
// Decodes windows-1252 bytes (bytes it leaves unassigned map to the C1 controls).
std::string decode_windows_1252(std::string_view bytes);

// The first `limit` code points followed by "…" when the text is longer; the whole text otherwise.
std::string cut_code_points(std::string_view text, std::size_t limit);

// Splits at line feeds; a carriage return right before a line feed belongs to the break.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace velmora::mailbox
