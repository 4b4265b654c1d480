#pragma once
// Random (version 4) UUIDs for the attachment records the core makes.

#include <expected>
#include <string>

namespace velmora::files {

// A new UUID in its hyphenated lower-case form, e.g. "1b4e28ba-2fa1-41d2-883f-0016d3cca427",
// from OpenSSL's generator. Fails only when the generator does.
std::expected<std::string, std::string> new_uuid_v4();

}  // namespace velmora::files
