/*
 * Cuts the scheme off the front of a URL with plain ASCII comparisons, so the locale plays no
 * part.
 */
#include "core/platform/url_scheme.h"

namespace velmora::platform {

std::string url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  scheme.reserve(colon);
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // One bad character rejects the whole text: "x1:" gives "x1", but "1x:" and "x_:" give
    // nothing.
    if (!letter && (i == 0 || !other)) return {};
    scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return scheme;
}

}  // namespace velmora::platform
