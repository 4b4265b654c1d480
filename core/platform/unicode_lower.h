#pragma once
// The full Unicode lower-case mapping of UTF-8 text (ICU, root locale), so that "İ" and "Σ" map as
// the Unicode tables say. Callers choose what to do where ICU cannot map a text.

#include <expected>
#include <string>
#include <string_view>

namespace velmora::platform {

// The lower-cased text, or ICU's error name.
std::expected<std::string, std::string> unicode_lower(std::string_view text);

}  // namespace velmora::platform
