#pragma once
// Small text helpers of the provider sends and the sign-in flows: e-mail normalisation, white
// space tests and lossy UTF-8. Base64 is core/platform/base64.h.

#include <string>
#include <string_view>

namespace velmora::mail {

// Trimmed of Unicode white space and lower-cased with the full Unicode mapping; no length limit.
std::string unicode_trim_lower(std::string_view text);

// True when the text is empty or holds only Unicode white space.
bool is_blank(std::string_view text);

// The bytes as UTF-8 text: every invalid sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace velmora::mail
