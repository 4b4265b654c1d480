#pragma once
// One SMTP client connection: a libcurl handle that keeps at most one server connection open
// between uses. It records the server's reply lines (the final reply becomes the send's server
// response; a failing reply goes into the error text), refuses to go on when a login is configured
// but the server offers no AUTH, and can tell whether a kept connection was closed by the server.
// Once a send succeeded on a connection whose server offers PIPELINING (RFC 2920), the later
// messages on that kept connection go out pipelined: MAIL, RCPT and DATA in one write, the message
// only after the 354.

#include <curl/curl.h>

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "core/mail/hand_over.h"
#include "core/mail/message_composer.h"
#include "core/mail/smtp_endpoint.h"

namespace velmora::mail {

class SmtpConnection {
 public:
  // Refused when libcurl cannot take the server's address or settings; the text is libcurl's.
  static std::expected<std::unique_ptr<SmtpConnection>, std::string> create(const SmtpEndpoint& endpoint);
  ~SmtpConnection();

  SmtpConnection(const SmtpConnection&) = delete;
  SmtpConnection& operator=(const SmtpConnection&) = delete;

  // Sends one message with its envelope, connecting (TLS and login included) when no connection is
  // open. Returns the server's final reply, or the error text. `before_hand_over`, when given, is
  // called once, before the last bytes of the message and the final dot go out; when it fails, the
  // message is not finished (the server cannot take it) and the send fails.
  std::expected<std::string, std::string> send(const ComposedMessage& message,
                                               const BeforeHandOver& before_hand_over = {});

  // Opens the connection as configured and sends NOOP. true: a positive reply; false: the server
  // answered NOOP negatively. An error when the probe could not be made (connection, TLS, login).
  std::expected<bool, std::string> probe();

  // Whether a kept connection is still usable: false when the server closed it or sent something
  // unasked (e.g. a 421 before closing). true when no connection is open (the next use connects).
  bool kept_connection_usable() const;

  // Whether a connection is kept open for the next use.
  bool has_kept_connection() const;

  // Whether the last use failed because the server stopped answering (a time-out): a QUIT on that
  // connection would only wait for the time-out once more.
  bool server_stopped_answering() const { return timed_out_; }

  // Shuts the kept connection down, so that releasing this connection says no QUIT and waits for
  // nothing. For a connection whose server may have gone silent, or that its owner drops.
  void close_without_quit();

 private:
  explicit SmtpConnection(const SmtpEndpoint& endpoint);
  std::expected<void, std::string> configure();
  void reset_transcript();
  std::string failure_text(CURLcode code);  // also notes a time-out
  std::string refusal_text() const;  // the transaction's refusal in the server's words
  std::string rendered_reply(const std::vector<std::string>& lines, const char* separator) const;

  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);
  static size_t on_read(char* buffer, size_t size, size_t count, void* self);
  static int on_debug(CURL* handle, curl_infotype type, char* data, size_t size, void* self);
  static CURLcode on_ssl_context(CURL* handle, void* ssl_context, void* self);
  size_t take_header_line(std::string_view line);

  // A kept connection whose server offers PIPELINING carries its later transactions itself, through
  // curl_easy_send/curl_easy_recv: MAIL, RCPT and DATA go out together and the message follows the
  // 354. The wire bytes, replies, failure texts and time-outs are those of libcurl's own transfer.
  std::expected<std::string, std::string> send_pipelined(const ComposedMessage& message);
  // Calls the hand-over hook of the current send, once; false when it failed.
  bool hand_over();
  std::expected<bool, std::string> probe_direct();
  CURLcode write_all(std::string_view data);
  CURLcode read_reply(const char* verb);
  int reply_code() const;
  void quit_direct();
  std::expected<void, std::string> reopen();

  SmtpEndpoint endpoint_;
  CURL* curl_ = nullptr;
  CURLU* url_ = nullptr;
  std::string extra_ca_file_;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  // The transcript of the current use.
  std::string last_command_;              // verb of the last command sent ("EHLO", "RCPT", ...)
  std::vector<std::string> reply_lines_;  // lines of the reply being read
  std::vector<std::string> last_reply_;   // the last complete reply
  std::string last_reply_command_;        // the command that reply answered
  std::vector<std::string> refusal_;      // the first 4xx or 5xx reply (a later QUIT reply may follow it)
  std::vector<std::string> probe_reply_;  // the reply to NOOP
  // The first refusal within the mail transaction, and the step it refused: "MAIL FROM", "RCPT TO",
  // "DATA", or the message itself (a refusal after its final dot).
  std::vector<std::string> transaction_refusal_;
  std::string refused_step_;
  bool data_accepted_ = false;  // DATA got its 354: the next reply to DATA answers the message
  bool tls_started_ = false;
  bool ehlo_auth_offered_ = false;
  bool refused_without_auth_ = false;
  bool timed_out_ = false;

  // The message being uploaded: the bytes handed to libcurl so far, and whether the server answered
  // the end of the message (the reply to DATA after its 354).
  const std::string* upload_ = nullptr;
  std::size_t upload_offset_ = 0;
  bool final_reply_ = false;
  // The hand-over hook of the current send, and whether it was called.
  const BeforeHandOver* before_hand_over_ = nullptr;
  bool hand_over_called_ = false;
  bool hand_over_refused_ = false;

  // What the server's last EHLO reply offered, and whether transactions go out directly.
  bool offers_pipelining_ = false;
  bool offers_size_ = false;
  bool direct_ = false;
  int unread_replies_ = 0;  // replies to commands already sent that were not read
  std::string inbox_;       // received bytes not yet taken as reply lines
  std::string outbox_;
};

}  // namespace velmora::mail
