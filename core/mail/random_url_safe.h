#pragma once
// Random bytes from the operating system's generator, written as URL-safe Base64 without padding.

#include <cstddef>
#include <string>

namespace velmora::mail {

// `n` random bytes, URL-safe Base64 without "=" padding (18 bytes give 24 characters). Aborts the
// process if the generator fails: a predictable value must never be used in its place.
std::string random_url_safe(std::size_t n);

}  // namespace velmora::mail
