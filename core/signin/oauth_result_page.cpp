/*
 * Builds the page shown after a provider's redirect and sends it over the accepted socket. The
 * three public writers differ only in the style they pass; each goes through oauth_result_response
 * for the text and write_all for the sending. None of them closes the connection, which stays with
 * the caller.
 */
#include "core/signin/oauth_result_page.h"

#include <sys/socket.h>

#include <cerrno>

namespace velmora::signin {

namespace {

// One send may take only part of the bytes, so sent moves on by what was accepted until all are
// out.
void write_all(int connection, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
    // whole process.
    const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away: nothing more to do
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

// Works in one pass over the input, so the ampersands it adds are not escaped again: "a<b" becomes
// "a&lt;b".
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string oauth_result_response(const ResultPageStyle& style, bool success, std::string_view message) {
  // The failure title is the same for every provider; the style supplies only the success title.
  // The result serves as both the tab title and the heading.
  const std::string title = escape_html(success ? style.success_title : "Connection was not completed");
  const std::string css =
      "body{font-family:-apple-system,BlinkMacSystemFont,Segoe UI,sans-serif;background:#f6f2ed;color:#26201f;"
      "display:grid;place-items:center;min-height:100vh;margin:0}main{max-width:620px;background:white;border:1px "
      "solid #e7dfd8;border-radius:18px;padding:32px;box-shadow:0 20px 50px rgba(66,18,20,.1)}h1{margin-top:0;color:" +
      std::string(style.heading_colour) + "}p{line-height:1.6}small{color:#8c817e}";
  const std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                           "content=\"width=device-width,initial-scale=1\"><title>" +
                           title + "</title><style>" + css + "</style></head><body><main><h1>" + title + "</h1><p>" +
                           escape_html(message) +
                           "</p><small>You may close this browser tab and return to Velmora.</small></main></body></html>";
  // Content-Length counts the bytes of the finished page, after escaping, which is what the header
  // requires for UTF-8 text.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
         "\r\nConnection: close\r\n\r\n" + page;
}

void write_oauth_browser_response(int connection, bool success, std::string_view message) {
  write_all(connection, oauth_result_response(kGooglePageStyle, success, message));
}

void write_microsoft_oauth_browser_response(int connection, bool success, std::string_view message) {
  write_all(connection, oauth_result_response(kMicrosoftPageStyle, success, message));
}

void write_zoho_oauth_browser_response(int connection, bool success, std::string_view message) {
  write_all(connection, oauth_result_response(kZohoPageStyle, success, message));
}

}  // namespace velmora::signin
