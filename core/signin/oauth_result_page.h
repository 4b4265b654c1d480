#pragma once
// The small HTML page written back to the browser after the provider's redirect: a title, the
// message (escaped: it may hold text from the redirect) and a closing note. Status 200 also for
// failures.

#include <string>
#include <string_view>

namespace velmora::signin {

struct ResultPageStyle {
  std::string_view success_title;  // "Gmail connected", ...
  std::string_view heading_colour;  // "#6f1d1b", ...
};

inline constexpr ResultPageStyle kGooglePageStyle{"Gmail connected", "#6f1d1b"};
inline constexpr ResultPageStyle kMicrosoftPageStyle{"Microsoft connected", "#0078d4"};
inline constexpr ResultPageStyle kZohoPageStyle{"Zoho connected", "#e42527"};

// &, <, >, double quote and apostrophe as character references.
std::string escape_html(std::string_view text);

// The whole HTTP response: status line, headers, empty line and the one-line page.
std::string oauth_result_response(const ResultPageStyle& style, bool success, std::string_view message);

// Write the response to the accepted connection; a failed write is ignored.
void write_oauth_browser_response(int connection, bool success, std::string_view message);
void write_microsoft_oauth_browser_response(int connection, bool success, std::string_view message);
void write_zoho_oauth_browser_response(int connection, bool success, std::string_view message);

}  // namespace velmora::signin
