#pragma once
// The scheme in front of a URL by the URL grammar: an ASCII letter, then ASCII letters, digits,
// "+", "-" or ".", up to the first ":".

#include <string>
#include <string_view>

namespace velmora::platform {

// The URL's scheme, lower-cased, or empty when the text does not start with one.
std::string url_scheme(std::string_view url);

}  // namespace velmora::platform
