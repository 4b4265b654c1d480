#pragma once
// Serves the interface layer to the web view under "velmora://app/...".

#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace velmora::platform {

inline constexpr const char* kAppScheme = "velmora";
inline constexpr const char* kAppHost = "app";

// Every page of the application runs under this policy: only its own scripts run, nothing
// injected into the page (template or contact HTML) can execute or frame the application.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: https: http:; font-src 'self' data:; connect-src 'self'; "
    "frame-src 'none'; object-src 'none'; base-uri 'none'";

// Returns the asset's bytes, or no value when it does not exist.
using AssetLookup = std::function<std::optional<std::string>(std::string_view path)>;

// The asset path a request path names: percent-decoded, "/" for the index page, refused (no
// value) when it climbs out with "..", holds a NUL or a backslash, or is empty.
std::optional<std::string> canonical_asset_path(std::string_view request_path);

// Content type by file extension.
std::string content_type_for(std::string_view path);

// Registers the scheme on the context (secure, CORS-enabled) and serves it from `lookup`.
void register_app_scheme(WebKitWebContext* context, AssetLookup lookup);

}  // namespace velmora::platform
