#pragma once
// Opening the authorization address in the user's browser. The system opener is installed once at
// start-up (the shell hands the address to the desktop without waiting for the browser); tests
// install a scripted browser in its place.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace velmora::signin {

// Opens `url` without waiting for the browser; returns the opener's error text on failure.
using BrowserOpener = std::function<std::expected<void, std::string>(const std::string& url)>;

// The process-wide opener, set at start-up.
void set_browser_opener(BrowserOpener opener);
BrowserOpener browser_opener();

// Opens the address with `opener` (the process-wide one when empty). A failure is not an error of
// the flow: one line "[Velmora OAuth] {provider} browser launch failed: {}. ..." goes to standard
// error and the flow goes on waiting for a manual authorization.
void launch_browser(const BrowserOpener& opener, const std::string& url, std::string_view provider);

}  // namespace velmora::signin
