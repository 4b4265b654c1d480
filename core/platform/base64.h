#pragma once
// Base64 (RFC 4648): the standard alphabet with padding, the URL-safe one without, and a strict
// reader of the standard form.

#include <expected>
#include <string>
#include <string_view>

namespace velmora::platform {

// Standard Base64 ("+", "/", "=" padding), on one line.
std::string base64_encode(std::string_view bytes);

// URL-safe Base64 ("-", "_") without padding.
std::string base64_url_encode(std::string_view bytes);

// Strict standard Base64 (padding required, no white space); "not valid Base64" on a malformed
// text, the empty text included.
std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace velmora::platform
