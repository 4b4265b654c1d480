/*
 * Keeps one SMTP connection and sends or probes over it in two ways. libcurl runs the first
 * transfer, and its callbacks record which command each reply answers. If that send succeeds on a
 * server offering PIPELINING, the handle switches to direct mode, where this code writes the
 * commands and reads the replies itself over the kept connection. Both ways feed replies to
 * take_header_line, whose transcript decides between success, refusal and uncertain delivery. Each
 * operation must reset the transcript first, and reopen() leads back from direct mode to a libcurl
 * transfer.
 */
#include "core/mail/smtp_connection.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/app/test_trust.h"

namespace velmora::mail {

namespace {

// Runs the process-wide set-up exactly once, even when several threads create their first
// connection together.
void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Handles run without signals (several threads use them), so libcurl does not shield TLS writes
    // from SIGPIPE: a server that closed its end must give a write error, not end the process.
    struct sigaction current {};
    // Only the default action is replaced: a handler the application installed earlier stays in
    // force. The setting holds for the whole process.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGPIPE, &ignore, nullptr);
    }
  });
}

// A reply may span lines: "250-SIZE" has a hyphen after the code and continues, while "250 OK" or
// a bare "250" ends it.
bool is_reply_end(std::string_view line) {
  if (line.size() < 3) return false;
  for (int i = 0; i < 3; ++i)
    if (line[i] < '0' || line[i] > '9') return false;
  return line.size() == 3 || line[3] == ' ';
}

// Control characters of a reply line are shown as "?" (a line never carries a line break).
std::string printable(std::string_view line) {
  std::string out(line);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool is_known_verb(std::string_view verb) {
  static constexpr std::string_view kVerbs[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA",
                                                "NOOP", "QUIT", "RSET", "VRFY", "EXPN", "HELP"};
  return std::find(std::begin(kVerbs), std::end(kVerbs), verb) != std::end(kVerbs);
}

// Whether an EHLO reply line ("250-AUTH PLAIN LOGIN", "250-AUTH=LOGIN") offers authentication.
bool offers_auth(std::string_view line) {
  // The code and its separator fill positions 0 to 3, so the keyword starts at 4. The character
  // after it must end the word, which keeps "250-AUTHX" from counting as AUTH.
  if (line.size() < 8) return false;
  std::string keyword = upper_ascii(line.substr(4, 4));
  return keyword == "AUTH" && (line.size() == 8 || line[8] == ' ' || line[8] == '=');
}

// The first digit of the last line gives the class, '2' for "250 OK". No reply gives '\0', which
// matches no class.
char reply_class(const std::vector<std::string>& reply) { return reply.empty() ? '\0' : reply.back().front(); }

// The EHLO keyword of a reply line ("250-PIPELINING" -> "PIPELINING").
std::string ehlo_keyword(std::string_view line) {
  if (line.size() <= 4) return {};
  std::string_view rest = line.substr(4);
  return upper_ascii(rest.substr(0, rest.find(' ')));
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

SmtpConnection::SmtpConnection(const SmtpEndpoint& endpoint) : endpoint_(endpoint) {}

// The direct QUIT needs a live handle, so it comes before the clean-up. The URL object goes last
// because the easy handle refers to it. Either pointer may be null after a failed configure().
SmtpConnection::~SmtpConnection() {
  quit_direct();
  if (curl_) curl_easy_cleanup(curl_);  // says QUIT on a kept connection
  if (url_) curl_url_cleanup(url_);
}

std::expected<std::unique_ptr<SmtpConnection>, std::string> SmtpConnection::create(const SmtpEndpoint& endpoint) {
  ensure_curl();
  std::unique_ptr<SmtpConnection> connection(new SmtpConnection(endpoint));
  // When configuring fails, the unique_ptr destroys the half-built object and with it the handles
  // created so far.
  if (auto configured = connection->configure(); !configured) return std::unexpected(configured.error());
  return connection;
}

// Makes new handles and sets all options that outlast a single transfer. The old handles must
// already be released, as reopen() does, because both pointers are overwritten.
std::expected<void, std::string> SmtpConnection::configure() {
  curl_ = curl_easy_init();
  url_ = curl_url();
  if (!curl_ || !url_) return std::unexpected(std::string("libcurl could not create a handle"));

  // "smtps" starts TLS before the first SMTP byte. With "smtp" the connection starts in clear text
  // and CURLOPT_USE_SSL below decides about STARTTLS.
  const bool implicit = endpoint_.security == SmtpSecurity::implicit_tls;
  // An IPv6 literal goes into the address in brackets; curl checks the host name itself.
  const std::string host =
      endpoint_.host.find(':') != std::string::npos ? "[" + endpoint_.host + "]" : endpoint_.host;
  const std::string port = std::to_string(endpoint_.port);
  for (auto [part, value] : {std::pair{CURLUPART_SCHEME, implicit ? "smtps" : "smtp"},
                             std::pair{CURLUPART_HOST, host.c_str()}, std::pair{CURLUPART_PORT, port.c_str()}}) {
    if (CURLUcode rc = curl_url_set(url_, part, value, 0); rc != CURLUE_OK)
      return std::unexpected(std::string(curl_url_strerror(rc)) + " (host \"" + printable(endpoint_.host) + "\")");
  }

  const long timeout = static_cast<long>(endpoint_.timeout.count());
  auto set = [this](CURLoption option, auto value) -> CURLcode { return curl_easy_setopt(curl_, option, value); };
  CURLcode rc = CURLE_OK;
  // Keeps the first error and ignores later codes, so a single test after the last option covers
  // them all.
  auto check = [&rc](CURLcode code) {
    if (rc == CURLE_OK) rc = code;
  };
  check(set(CURLOPT_CURLU, url_));
  check(set(CURLOPT_PROTOCOLS_STR, "smtp,smtps"));
  check(set(CURLOPT_ERRORBUFFER, error_buffer_));
  check(set(CURLOPT_NOSIGNAL, 1L));
  // One cached connection at most, so the active socket asked for elsewhere is the connection this
  // object keeps.
  check(set(CURLOPT_MAXCONNECTS, 1L));
  check(set(CURLOPT_TCP_KEEPALIVE, 1L));
  // CURLUSESSL_ALL makes the transfer fail when TLS cannot be had, instead of going on in clear
  // text with the login and the message.
  check(set(CURLOPT_USE_SSL, endpoint_.security == SmtpSecurity::none ? static_cast<long>(CURLUSESSL_NONE)
                                                                       : static_cast<long>(CURLUSESSL_ALL)));
  check(set(CURLOPT_SSL_VERIFYPEER, 1L));
  check(set(CURLOPT_SSL_VERIFYHOST, 2L));
  if (auto ca = app::extra_ca_file()) {
    extra_ca_file_ = *ca;
    // Zero turns off libcurl's cache of CA stores, so on_ssl_context does not add the extra
    // certificates to a cached store.
    check(set(CURLOPT_CA_CACHE_TIMEOUT, 0L));
    check(set(CURLOPT_SSL_CTX_FUNCTION, &SmtpConnection::on_ssl_context));
    check(set(CURLOPT_SSL_CTX_DATA, this));
  }
  check(set(CURLOPT_CONNECTTIMEOUT, timeout));
  check(set(CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout));
  // Together with the next option: a transfer that stays below one byte per second for the whole
  // time-out is ended.
  check(set(CURLOPT_LOW_SPEED_LIMIT, 1L));
  check(set(CURLOPT_LOW_SPEED_TIME, timeout));
  if (endpoint_.login) {
    check(set(CURLOPT_USERNAME, endpoint_.login->username.c_str()));
    check(set(CURLOPT_PASSWORD, endpoint_.login->password.c_str()));
  }
  check(set(CURLOPT_HEADERFUNCTION, &SmtpConnection::on_header));
  check(set(CURLOPT_HEADERDATA, this));
  check(set(CURLOPT_WRITEFUNCTION, &SmtpConnection::on_body));
  check(set(CURLOPT_WRITEDATA, this));
  check(set(CURLOPT_READFUNCTION, &SmtpConnection::on_read));
  check(set(CURLOPT_READDATA, this));
  // The debug stream tells which command each reply answers; nothing of it is printed or kept
  // beyond the command's verb.
  check(set(CURLOPT_DEBUGFUNCTION, &SmtpConnection::on_debug));
  check(set(CURLOPT_DEBUGDATA, this));
  // libcurl calls the debug function only in verbose mode. Without this line last_command_ would
  // stay empty in libcurl's transfers and no reply could be matched to its command.
  check(set(CURLOPT_VERBOSE, 1L));
  if (rc != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(rc)));
  return {};
}

// Clears what belongs to one operation. What belongs to the connection stays: direct_, the
// PIPELINING and SIZE offers and the count of unread replies, since a kept connection sends no new
// EHLO.
void SmtpConnection::reset_transcript() {
  error_buffer_[0] = '\0';
  last_command_.clear();
  reply_lines_.clear();
  last_reply_.clear();
  last_reply_command_.clear();
  refusal_.clear();
  probe_reply_.clear();
  transaction_refusal_.clear();
  refused_step_.clear();
  data_accepted_ = false;
  // Implicit TLS is up before the first reply, so there is no STARTTLS answer to wait for.
  tls_started_ = endpoint_.security == SmtpSecurity::implicit_tls;
  ehlo_auth_offered_ = false;
  refused_without_auth_ = false;
  timed_out_ = false;
  upload_ = nullptr;
  upload_offset_ = 0;
  final_reply_ = false;
  hand_over_called_ = false;
  hand_over_refused_ = false;
}

// Asks the hook once per message and repeats that answer afterwards, because on_read can reach the
// end of the message more than once. With no hook, or an empty one, the message may go out.
bool SmtpConnection::hand_over() {
  if (hand_over_called_) return !hand_over_refused_;
  hand_over_called_ = true;
  if (!before_hand_over_ || !*before_hand_over_) return true;
  hand_over_refused_ = !(*before_hand_over_)().has_value();
  return !hand_over_refused_;
}

namespace {
constexpr const char* kNotHandedOver = "the message was not handed to the server; nothing was sent";
}  // namespace

std::expected<std::string, std::string> SmtpConnection::send(const ComposedMessage& message,
                                                             const BeforeHandOver& before_hand_over) {
  // The hook is borrowed from the caller for this call only. Forget clears the pointer on every
  // return path, so a later operation cannot call a dead object.
  before_hand_over_ = &before_hand_over;
  struct Forget {
    const BeforeHandOver*& hook;
    ~Forget() { hook = nullptr; }
  } forget{before_hand_over_};
  if (direct_) {
    // send_pipelined writes the addresses exactly as they are, so only ASCII ones take that path.
    // Others, or a lost connection, go back to a libcurl transfer on new handles.
    if (has_kept_connection() && is_ascii(message.envelope_from) && is_ascii(message.envelope_to))
      return send_pipelined(message);
    // libcurl's own transfer goes on a connection of its own again.
    if (auto reopened = reopen(); !reopened) return std::unexpected(reopened.error());
  }
  reset_transcript();
  // on_read serves the body from this pointer, so the message must outlive the perform call.
  upload_ = &message.wire;
  const std::string from = "<" + message.envelope_from + ">";
  curl_slist* recipients = curl_slist_append(nullptr, ("<" + message.envelope_to + ">").c_str());
  if (!recipients) return std::unexpected(std::string("libcurl could not hold the recipient"));
  curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  curl_easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl_, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl_, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.wire.size()));
  const CURLcode code = curl_easy_perform(curl_);
  // libcurl keeps a pointer to the recipient list and does not copy it, so the option is cleared
  // before the list is freed.
  curl_easy_setopt(curl_, CURLOPT_MAIL_RCPT, static_cast<curl_slist*>(nullptr));
  curl_slist_free_all(recipients);
  upload_ = nullptr;
  if (code == CURLE_OK) {
    // curl_easy_send and curl_easy_recv work only on a handle set to CONNECT_ONLY. The switch
    // waits for a successful transfer, when connection, TLS and login are already done and the
    // socket is still open.
    if (offers_pipelining_ && has_kept_connection()) {
      curl_easy_setopt(curl_, CURLOPT_CONNECT_ONLY, 1L);
      direct_ = true;
    }
    return rendered_reply(last_reply_, "\n");
  }
  // Tested before the curl code is put into words, because that code only reflects the abort
  // on_read asked for.
  if (hand_over_refused_) return std::unexpected(std::string(kNotHandedOver));
  std::string text = failure_text(code);
  // The whole message went out and no answer to it came: the server may have taken it.
  curl_off_t uploaded = 0;
  curl_easy_getinfo(curl_, CURLINFO_SIZE_UPLOAD_T, &uploaded);
  // Two counters must agree: upload_offset_ is what libcurl took from on_read, uploaded is what it
  // reports as sent. Bytes taken but not yet sent do not make a delivery possible.
  const bool upload_complete =
      upload_offset_ == message.wire.size() && uploaded >= static_cast<curl_off_t>(message.wire.size());
  if (upload_complete && !final_reply_)
    text += "; the connection failed after the whole message was handed to the server and before its answer, so "
            "the message may have been delivered";
  return std::unexpected(std::move(text));
}

// True means NOOP was accepted, false that the server answered it with a 4xx or 5xx reply, and an
// error that no such answer came.
std::expected<bool, std::string> SmtpConnection::probe() {
  if (direct_) {
    if (has_kept_connection()) return probe_direct();
    if (auto reopened = reopen(); !reopened) return std::unexpected(reopened.error());
  }
  reset_transcript();
  // Undoes the upload options a previous send left on the handle, so that the transfer carries
  // NOOP and no mail.
  curl_easy_setopt(curl_, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(curl_, CURLOPT_MAIL_FROM, static_cast<char*>(nullptr));
  curl_easy_setopt(curl_, CURLOPT_MAIL_RCPT, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, "NOOP");
  const CURLcode code = curl_easy_perform(curl_);
  curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  if (code == CURLE_OK) return true;
  // The server answered the probe itself, negatively: the connection works but says no.
  const char answer = reply_class(probe_reply_);
  // probe_reply_ holds only an answer to NOOP. A login refused with 535 answers another command,
  // so it leaves this empty and is reported as an error.
  if (!refused_without_auth_ && (answer == '4' || answer == '5')) return false;
  return std::unexpected(failure_text(code));
}

bool SmtpConnection::has_kept_connection() const {
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK) return false;
  return socket != CURL_SOCKET_BAD;
}

// Only shuts down the traffic. The descriptor stays open and in libcurl's hands, so it must not be
// closed here.
void SmtpConnection::close_without_quit() {
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) return;
  // libcurl still closes the socket itself; its QUIT then fails at once instead of waiting.
  ::shutdown(socket, SHUT_RDWR);
}

bool SmtpConnection::kept_connection_usable() const {
  curl_socket_t socket = CURL_SOCKET_BAD;
  // No socket counts as usable, since there is no stale connection that the next transfer could
  // trip over.
  if (curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) return true;
  // An idle SMTP connection has nothing to read: readable means closed, reset or an unasked reply.
  pollfd descriptor{socket, POLLIN | POLLPRI | POLLRDHUP, 0};
  // A zero time-out only looks and never waits. A poll error gives -1 and so counts as unusable
  // too.
  const int ready = ::poll(&descriptor, 1, 0);
  return ready == 0;
}

std::string SmtpConnection::rendered_reply(const std::vector<std::string>& lines, const char* separator) const {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += separator;
    out += line;
  }
  return out;
}

// Picks the most telling cause first: missing AUTH, then a refused transaction step, then
// libcurl's own words with any other refusal added. It also records a time-out in timed_out_,
// whichever text is chosen.
std::string SmtpConnection::failure_text(CURLcode code) {
  if (code == CURLE_OPERATION_TIMEDOUT) timed_out_ = true;
  if (refused_without_auth_)
    return "the SMTP server does not offer authentication (its EHLO reply has no AUTH), so the configured username "
           "and password cannot be used; nothing was sent";
  // The server said no to the transaction: its answer is the whole story, not libcurl's words for
  // the transfer it ended ("Weird server reply", "Failed sending data to the peer").
  if (!transaction_refusal_.empty()) return refusal_text();
  std::string text = curl_easy_strerror(code);
  std::string detail = error_buffer_;
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  // Adds the error buffer only when it says more than the general text for the code.
  if (!detail.empty() && detail != text) text += ": " + detail;
  // Reached for refusals outside the transaction. A 535 to AUTH names no refused step, so it is
  // quoted here after libcurl's text.
  if (!refusal_.empty()) text += "; the server replied: " + rendered_reply(refusal_, " ");
  return text;
}

// Needs a recorded transaction refusal; the step name is set along with it. A 550 to RCPT reads
// "the server permanently refused RCPT TO; the server replied: 550 ...".
std::string SmtpConnection::refusal_text() const {
  // A 4xx reply refuses for now (the same message may be taken later), a 5xx one for good.
  const bool temporary = reply_class(transaction_refusal_) == '4';
  return std::string("the server ") + (temporary ? "temporarily" : "permanently") + " refused " + refused_step_ +
         "; the server replied: " + rendered_reply(transaction_refusal_, " ");
}

size_t SmtpConnection::on_header(char* data, size_t size, size_t count, void* self) {
  const size_t length = size * count;
  // Returning fewer bytes than were given makes libcurl abort the transfer, which is how a 0 from
  // take_header_line stops it before the login is skipped.
  return static_cast<SmtpConnection*>(self)->take_header_line(std::string_view(data, length)) ? length : 0;
}

// Collects lines until a reply is complete, then files it under the command it answers. Both
// libcurl's header callback and read_reply come through here, so both ways share the same rules.
// The result is 0 only when the transfer must stop.
size_t SmtpConnection::take_header_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  reply_lines_.push_back(printable(line));
  if (!is_reply_end(line)) return 1;

  last_reply_ = std::move(reply_lines_);
  reply_lines_.clear();
  last_reply_command_ = last_command_;
  const char kind = reply_class(last_reply_);
  // The first refusal is kept, so the answer to a later command cannot hide the original cause.
  if ((kind == '4' || kind == '5') && refusal_.empty()) refusal_ = last_reply_;
  // Only MAIL, RCPT and DATA name a step. Any other refused command leaves refused_step_ empty and
  // is not taken for a refusal of the message.
  if ((kind == '4' || kind == '5') && transaction_refusal_.empty()) {
    if (last_reply_command_ == "MAIL") refused_step_ = "MAIL FROM";
    else if (last_reply_command_ == "RCPT") refused_step_ = "RCPT TO";
    else if (last_reply_command_ == "DATA") refused_step_ = data_accepted_ ? "the message after receiving it" : "DATA";
    if (!refused_step_.empty()) transaction_refusal_ = last_reply_;
  }
  // Must follow the block above. DATA is answered twice: 354 sets this flag, and a later 554 then
  // counts as a refusal of the received message, while a 554 with no 354 before it refuses DATA
  // itself.
  if (last_reply_command_ == "DATA" && kind == '3') data_accepted_ = true;
  if (last_reply_command_ == "NOOP") probe_reply_ = last_reply_;
  // Any answer to DATA other than a 3xx settles the message, so the outcome is known and no
  // warning about a possible delivery is added.
  if (last_reply_command_ == "DATA" && kind != '3') final_reply_ = true;
  if (last_reply_command_ == "STARTTLS" && kind == '2') tls_started_ = true;
  if ((last_reply_command_ == "EHLO" || last_reply_command_ == "HELO") && kind == '2') {
    // Each greeting replaces what the one before it offered, so after STARTTLS the second EHLO
    // counts. A HELO reply listing no extensions turns the offers off.
    ehlo_auth_offered_ = std::any_of(last_reply_.begin(), last_reply_.end(), offers_auth);
    offers_pipelining_ = std::any_of(last_reply_.begin(), last_reply_.end(),
                                     [](const std::string& l) { return ehlo_keyword(l) == "PIPELINING"; });
    // As libcurl reads it: a line starting with SIZE makes MAIL carry the message's size.
    offers_size_ = std::any_of(last_reply_.begin(), last_reply_.end(),
                               [](const std::string& l) { return l.size() >= 8 && l.compare(4, 4, "SIZE") == 0; });
    // With a login configured, a server that offers no AUTH on the connection that will carry
    // the mail would be skipped silently by libcurl: stop here instead.
    const bool final_greeting = endpoint_.security != SmtpSecurity::start_tls || tls_started_;
    // With STARTTLS the greeting before encryption may lack AUTH without harm, since another
    // follows. Only the last one is judged.
    if (endpoint_.login && final_greeting && !ehlo_auth_offered_) {
      refused_without_auth_ = true;
      return 0;
    }
  }
  return 1;
}

// Drops the data but reports it as consumed, because a smaller count would make libcurl fail the
// transfer.
size_t SmtpConnection::on_body(char*, size_t size, size_t count, void*) { return size * count; }

size_t SmtpConnection::on_read(char* buffer, size_t size, size_t count, void* self) {
  auto* connection = static_cast<SmtpConnection*>(self);
  if (!connection->upload_) return 0;
  const std::string& data = *connection->upload_;
  // With 10 bytes left and a larger buffer, the first call gives 10 and asks for the hand-over.
  // The next one gives 0, which ends the upload, and reuses the stored answer.
  const size_t n = std::min(size * count, data.size() - connection->upload_offset_);
  // The last bytes of the message, after which libcurl writes the final dot: the hand-over comes
  // first. Without it the message stays unfinished and the transfer is aborted.
  if (connection->upload_offset_ + n == data.size() && !connection->hand_over()) return CURL_READFUNC_ABORT;
  std::memcpy(buffer, data.data() + connection->upload_offset_, n);
  connection->upload_offset_ += n;
  return n;
}

int SmtpConnection::on_debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
  if (type != CURLINFO_HEADER_OUT) return 0;
  // The data carries its length and need not end in a null byte. "MAIL FROM:<...>" is cut at the
  // space to "MAIL", "DATA" at the line break.
  std::string_view line(data, size);
  const auto end = line.find_first_of(" \r\n");
  const std::string verb = upper_ascii(line.substr(0, end));
  // Lines that are not commands (the answers of a login exchange) are never kept.
  if (is_known_verb(verb)) static_cast<SmtpConnection*>(self)->last_command_ = verb;
  return 0;
}

// Zero stands for no reply. It fails every comparison the callers make, so a missing reply is
// never taken for success.
int SmtpConnection::reply_code() const {
  if (last_reply_.empty() || last_reply_.back().size() < 3) return 0;
  return std::atoi(last_reply_.back().substr(0, 3).c_str());
}

// Writes everything or returns an error. The deadline starts anew after each successful write, so
// a slow but moving transfer can last longer than the time-out.
CURLcode SmtpConnection::write_all(std::string_view data) {
  curl_socket_t socket = CURL_SOCKET_BAD;
  curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &socket);
  // As libcurl's transfer: the write fails when nothing went out for the whole time-out.
  auto deadline = std::chrono::steady_clock::now() + endpoint_.timeout;
  while (!data.empty()) {
    size_t sent = 0;
    const CURLcode code = curl_easy_send(curl_, data.data(), data.size(), &sent);
    if (code == CURLE_OK) {
      data.remove_prefix(sent);
      deadline = std::chrono::steady_clock::now() + endpoint_.timeout;
      continue;
    }
    if (code != CURLE_AGAIN) return code;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // failure_text takes its detail from this buffer, which direct mode has to fill itself.
      std::snprintf(error_buffer_, sizeof error_buffer_,
                    "Operation too slow. Less than 1 bytes/sec transferred the last %lld seconds",
                    static_cast<long long>(endpoint_.timeout.count()));
      return CURLE_OPERATION_TIMEDOUT;
    }
    // Waits until the socket can be written or the time is up. The result of poll is not needed,
    // as the loop tries again and checks the deadline.
    pollfd descriptor{socket, POLLOUT, 0};
    ::poll(&descriptor, 1, static_cast<int>(left.count()));
  }
  return CURLE_OK;
}

// Reads exactly one reply and files it under verb, which has to be set by hand since direct writes
// do not pass through on_debug. Unlike in write_all, the deadline covers the whole reply and is
// not extended by arriving data.
CURLcode SmtpConnection::read_reply(const char* verb) {
  last_command_ = verb;
  curl_socket_t socket = CURL_SOCKET_BAD;
  curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &socket);
  const auto deadline = std::chrono::steady_clock::now() + endpoint_.timeout;
  for (;;) {
    // Whole lines already received go to the transcript first.
    for (auto end = inbox_.find('\n'); end != std::string::npos; end = inbox_.find('\n')) {
      const std::string line = inbox_.substr(0, end + 1);
      // Pipelined replies can arrive in one read. From "250 OK", "250 OK", "354 Go" each call
      // takes one line and leaves the others in inbox_ for the next call.
      inbox_.erase(0, end + 1);
      std::string_view text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
      take_header_line(line);
      if (is_reply_end(text)) {
        if (unread_replies_ > 0) --unread_replies_;
        return CURLE_OK;
      }
    }
    char buffer[4096];
    size_t received = 0;
    const CURLcode code = curl_easy_recv(curl_, buffer, sizeof buffer, &received);
    if (code == CURLE_OK && received > 0) {
      inbox_.append(buffer, received);
      continue;
    }
    // Success with no bytes means the server closed the connection.
    if (code == CURLE_OK) {
      std::snprintf(error_buffer_, sizeof error_buffer_, "response reading failed (errno: %d)", errno);
      return CURLE_RECV_ERROR;
    }
    if (code != CURLE_AGAIN) return code;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      std::snprintf(error_buffer_, sizeof error_buffer_, "%s", "server response timeout");
      return CURLE_OPERATION_TIMEDOUT;
    }
    pollfd descriptor{socket, POLLIN, 0};
    ::poll(&descriptor, 1, static_cast<int>(left.count()));
  }
}

// Sends MAIL, RCPT and DATA in one write and then reads their three replies in order, saving two
// round trips. The body goes out only after all three were accepted. Needs direct mode and a kept
// connection.
std::expected<std::string, std::string> SmtpConnection::send_pipelined(const ComposedMessage& message) {
  reset_transcript();
  inbox_.clear();
  const std::string& wire = message.wire;
  std::string commands = "MAIL FROM:<" + message.envelope_from + ">";
  if (offers_size_ && !wire.empty()) commands += " SIZE=" + std::to_string(wire.size());
  commands += "\r\nRCPT TO:<" + message.envelope_to + ">\r\nDATA\r\n";
  // Counted before the write and reduced with each reply read. If MAIL is refused, two replies are
  // still on their way, and quit_direct must read past them.
  unread_replies_ = 3;
  CURLcode code = write_all(commands);
  auto refused = [&](const char* verb) {
    std::snprintf(error_buffer_, sizeof error_buffer_, "%s failed: %d", verb, reply_code());
    return CURLE_SEND_ERROR;
  };
  if (code == CURLE_OK) code = read_reply("MAIL");
  if (code == CURLE_OK && reply_code() / 100 != 2) code = refused("MAIL");
  if (code == CURLE_OK) code = read_reply("RCPT");
  if (code == CURLE_OK && reply_code() / 100 != 2) code = refused("RCPT");
  if (code == CURLE_OK) code = read_reply("DATA");
  // Only 354 asks for the message; any other code, even a positive one, stops before the body.
  if (code == CURLE_OK && reply_code() != 354) code = refused("DATA");
  bool body_sent = false;
  if (code == CURLE_OK) {
    // Dot-stuffed as libcurl does it: a dot that starts the message or follows CRLF is doubled.
    outbox_.clear();
    // Leaves room for some doubled dots and for the ending of at most five bytes, so the buffer
    // seldom has to grow.
    outbox_.reserve(wire.size() + wire.size() / 32 + 8);
    bool line_start = true;
    char previous = '\0';
    for (const char c : wire) {
      if (line_start && c == '.') outbox_ += '.';
      outbox_ += c;
      // Uses the character before c, so previous may change only afterwards. "a\r\n.b" becomes
      // "a\r\n..b", while a dot after a lone line feed stays single.
      line_start = previous == '\r' && c == '\n';
      previous = c;
    }
    // The final dot needs a line of its own. A body already ending in CRLF, or an empty one, gets
    // only the dot line; any other is first closed with CRLF.
    outbox_ += wire.empty() || wire.ends_with("\r\n") ? ".\r\n" : "\r\n.\r\n";
    // The body and its final dot go out in one write: the hand-over comes before it. Without it
    // nothing of the body is written and the connection, waiting for data, is not used again.
    if (!hand_over()) return std::unexpected(std::string(kNotHandedOver));
    unread_replies_ = 1;
    code = write_all(outbox_);
    // True only when the final dot went out as well. Before that the server cannot have a complete
    // message, so no warning about a delivery is due.
    body_sent = code == CURLE_OK;
    if (code == CURLE_OK) code = read_reply("DATA");
    if (code == CURLE_OK && reply_code() != 250) code = CURLE_WEIRD_SERVER_REPLY;
  }
  if (code == CURLE_OK) return rendered_reply(last_reply_, "\n");
  std::string text = failure_text(code);
  if (body_sent && !final_reply_)
    text += "; the connection failed after the whole message was handed to the server and before its answer, so "
            "the message may have been delivered";
  return std::unexpected(std::move(text));
}

// The direct form of probe(), with the same three results. NOOP is written and its one reply read
// without a libcurl transfer.
std::expected<bool, std::string> SmtpConnection::probe_direct() {
  reset_transcript();
  inbox_.clear();
  unread_replies_ = 1;
  CURLcode code = write_all("NOOP\r\n");
  if (code == CURLE_OK) code = read_reply("NOOP");
  if (code == CURLE_OK) {
    const int reply = reply_code();
    if (reply / 100 == 2) return true;
    const char answer = reply_class(probe_reply_);
    if (answer == '4' || answer == '5') return false;
    // Reached by replies that neither accept nor refuse, such as a 3xx, which are errors here.
    std::snprintf(error_buffer_, sizeof error_buffer_, "Command failed: %d", reply);
    code = CURLE_WEIRD_SERVER_REPLY;
  }
  return std::unexpected(failure_text(code));
}

// Says QUIT only in direct mode with a live connection; otherwise the goodbye is left to libcurl.
void SmtpConnection::quit_direct() {
  if (!direct_ || !curl_ || !has_kept_connection()) return;
  // The replies still owed come before the one to QUIT; a closed connection ends the wait at once.
  const int owed = unread_replies_ + 1;
  unread_replies_ = 0;
  if (write_all("QUIT\r\n") != CURLE_OK) return;
  for (int i = 0; i < owed; ++i)
    if (read_reply("QUIT") != CURLE_OK) return;
}

// Leaves direct mode by replacing both handles and clearing all that was learnt about the old
// connection. The offers are set again by the next EHLO, and the connection itself is opened by
// the next transfer.
std::expected<void, std::string> SmtpConnection::reopen() {
  quit_direct();
  curl_easy_cleanup(curl_);
  curl_url_cleanup(url_);
  curl_ = nullptr;
  url_ = nullptr;
  direct_ = false;
  offers_pipelining_ = false;
  offers_size_ = false;
  unread_replies_ = 0;
  inbox_.clear();
  return configure();
}

CURLcode SmtpConnection::on_ssl_context(CURL*, void* ssl_context, void* self) {
  const auto* connection = static_cast<SmtpConnection*>(self);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
  // Adds the extra certificates to the store of this TLS context. An unreadable file fails the
  // connection instead of going on without them.
  if (!store || X509_STORE_load_file(store, connection->extra_ca_file_.c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

}  // namespace velmora::mail
