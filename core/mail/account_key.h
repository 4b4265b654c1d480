#pragma once
// Account keys: the text that names a sender (its e-mail address) in the credential store and in
// the per-account caches of the core.

#include <expected>
#include <string>
#include <string_view>

namespace velmora::mail {

// The key of the stored password and its caches: trimmed of Unicode white space, lower-cased with
// the full Unicode mapping, at most 320 bytes of UTF-8. Errors: "Credential account key is
// required." / "Credential account key is too long.".
std::expected<std::string, std::string> normalize_account_key(std::string_view key);

// The key of the transport cache: trimmed of Unicode white space, ASCII letters lower-cased, no
// length limit.
std::string transport_cache_key(std::string_view key);

// Unicode white space removed at both ends (invalid UTF-8 is left in place).
std::string_view trim_unicode_space(std::string_view text);

// ASCII white space removed at both ends.
std::string_view trim_ascii_space(std::string_view text);

std::string ascii_lower(std::string_view text);

}  // namespace velmora::mail
