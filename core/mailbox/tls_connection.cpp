#include "core/mailbox/tls_connection.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "core/app/test_trust.h"

namespace velmora::mailbox {

namespace {

using SocketState = TlsConnection::SocketState;

std::string last_openssl_error() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return {};
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// Before each socket operation: false when the session's deadline has passed; otherwise, when
// less than the per-operation limit is left, the socket's limit for `option` is cut to what is left.
bool within_deadline(SocketState& state, int option) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(state.deadline -
                                                                          std::chrono::steady_clock::now());
  if (left.count() <= 0) {
    state.deadline_passed = true;
    return false;
  }
  if (left < state.limit) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
    tv.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
    if (setsockopt(state.fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) {
      state.error = errno;
      return false;
    }
  }
  return true;
}

// After a socket operation timed out: the deadline's doing or the per-operation limit's.
void note_time_out(SocketState& state) {
  if (std::chrono::steady_clock::now() >= state.deadline)
    state.deadline_passed = true;
  else
    state.timed_out = true;
}

// The socket BIO: plain recv/send on the descriptor whose time limits are set, with MSG_NOSIGNAL
// so a peer that went away is an error and not SIGPIPE, and with time-outs remembered so they can
// be told apart from other failures.
int socket_bio_write(BIO* bio, const char* data, int length) {
  auto* state = static_cast<SocketState*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  for (;;) {
    if (!within_deadline(*state, SO_SNDTIMEO)) return -1;
    const ssize_t sent = ::send(state->fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int>(sent);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      note_time_out(*state);
    else
      state->error = errno;
    return -1;
  }
}

int socket_bio_read(BIO* bio, char* data, int length) {
  auto* state = static_cast<SocketState*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  for (;;) {
    if (!within_deadline(*state, SO_RCVTIMEO)) return -1;
    const ssize_t got = ::recv(state->fd, data, static_cast<std::size_t>(length), 0);
    if (got >= 0) return static_cast<int>(got);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      note_time_out(*state);
    else
      state->error = errno;
    return -1;
  }
}

long socket_bio_ctrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// Created once and never changed; OpenSSL hands out only a few BIO type indexes per process.
const BIO_METHOD* socket_bio_method() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "velmora imap socket");
    if (m) {
      BIO_meth_set_write(m, socket_bio_write);
      BIO_meth_set_read(m, socket_bio_read);
      BIO_meth_set_ctrl(m, socket_bio_ctrl);
    }
    return m;
  }();
  return method;
}

bool is_ip_address(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

std::expected<TlsConnector, std::string> TlsConnector::create() {
  ERR_clear_error();
  TlsConnector connector;
  connector.context_.reset(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  SSL_CTX* context = connector.context_.get();
  if (!context) return std::unexpected(last_openssl_error());
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Servers cut a long answer into many small records (dovecot: 4 KB). Without read-ahead each
  // record costs two reads of the socket, its header and its body; with it one read takes in
  // whatever has arrived, up to a whole record's buffer. (The session's own 8 KB buffer sits
  // above this, on the decrypted bytes.)
  SSL_CTX_set_read_ahead(context, 1);
  if (SSL_CTX_set_default_verify_paths(context) != 1)
    return std::unexpected("could not load the system's trusted certificates: " + last_openssl_error());
  if (const auto extra = velmora::app::extra_ca_file()) {
    if (SSL_CTX_load_verify_locations(context, extra->c_str(), nullptr) != 1)
      return std::unexpected("could not load the extra CA file " + *extra + ": " + last_openssl_error());
  }
  return connector;
}

namespace {

// What a file or folder was when it was looked at: enough to tell that it was replaced or changed.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {true,
          info.st_dev,
          info.st_ino,
          info.st_size,
          std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec,
          std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec};
}

// Everything a context's trust is read from (see TlsConnector::create).
struct TrustSources {
  std::optional<std::string> extra_ca_file;
  FileStamp extra_ca_stamp;
  std::string default_file;
  FileStamp default_file_stamp;
  std::string default_folder;
  FileStamp default_folder_stamp;
  bool operator==(const TrustSources&) const = default;
};

std::string default_location(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value ? value : fallback;
}

TrustSources current_trust_sources() {
  TrustSources sources;
  sources.extra_ca_file = velmora::app::extra_ca_file();
  if (sources.extra_ca_file) sources.extra_ca_stamp = stamp_of(*sources.extra_ca_file);
  sources.default_file = default_location(X509_get_default_cert_file_env(), X509_get_default_cert_file());
  sources.default_file_stamp = stamp_of(sources.default_file);
  sources.default_folder = default_location(X509_get_default_cert_dir_env(), X509_get_default_cert_dir());
  sources.default_folder_stamp = stamp_of(sources.default_folder);
  return sources;
}

}  // namespace

std::expected<TlsConnector, std::string> TlsConnector::shared() {
  static std::mutex mutex;
  static std::optional<TrustSources> built_from;
  static TlsConnector kept;

  TrustSources sources = current_trust_sources();
  // Held while a context is built, so that sessions opened together wait for one build.
  const std::lock_guard lock(mutex);
  if (built_from && *built_from == sources) return kept;
  auto made = create();
  if (!made) return made;
  kept = *made;
  built_from = std::move(sources);
  return kept;
}

TlsConnection::TlsConnection(SocketHandle socket, std::chrono::seconds limit, SessionDeadline deadline)
    : socket_(std::move(socket)), limit_(limit), session_length_(deadline.length) {
  state_.fd = socket_.fd();
  state_.limit = limit;
  state_.deadline = deadline.at;
}

TlsConnection::~TlsConnection() {
  if (ssl_) SSL_free(ssl_);  // frees the BIO too; the socket closes after
}

std::expected<std::unique_ptr<TlsConnection>, std::string> TlsConnection::establish(const TlsConnector& connector,
                                                                                   SocketHandle socket,
                                                                                   std::string_view host,
                                                                                   std::chrono::seconds limit,
                                                                                   SessionDeadline deadline) {
  ERR_clear_error();
  std::unique_ptr<TlsConnection> connection(new TlsConnection(std::move(socket), limit, deadline));
  const BIO_METHOD* method = socket_bio_method();
  if (!method) return std::unexpected("could not create the socket BIO: " + last_openssl_error());
  SSL* ssl = SSL_new(connector.context());
  if (!ssl) return std::unexpected(last_openssl_error());
  connection->ssl_ = ssl;
  BIO* bio = BIO_new(method);
  if (!bio) return std::unexpected(last_openssl_error());
  BIO_set_data(bio, &connection->state_);
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl, bio, bio);

  const std::string name(host);
  if (is_ip_address(name)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) != 1)
      return std::unexpected("could not set the expected IP address: " + last_openssl_error());
  } else {
    if (SSL_set1_host(ssl, name.c_str()) != 1 || SSL_set_tlsext_host_name(ssl, name.c_str()) != 1)
      return std::unexpected("could not set the expected host name: " + last_openssl_error());
  }

  const int result = SSL_connect(ssl);
  if (result != 1) return std::unexpected(connection->describe_failure(result, false));
  return connection;
}

std::string TlsConnection::describe_failure(int result, bool writing) const {
  const int code = SSL_get_error(ssl_, result);
  if (state_.deadline_passed) return "the IMAP session did not finish within " + describe_seconds(session_length_);
  if (state_.timed_out)
    return writing ? "the IMAP server did not accept data within " + describe_seconds(limit_)
                   : "the IMAP server did not answer within " + describe_seconds(limit_);
  const long verify = SSL_get_verify_result(ssl_);
  if (verify != X509_V_OK)
    return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
  if (std::string text = last_openssl_error(); !text.empty()) return text;
  if (state_.error != 0) return std::strerror(state_.error);
  if (code == SSL_ERROR_ZERO_RETURN || code == SSL_ERROR_SYSCALL) return "the IMAP server closed the connection";
  return "TLS failure (OpenSSL error " + std::to_string(code) + ")";
}

TransportResult TlsConnection::read_some(char* buffer, std::size_t capacity) {
  TransportResult result;
  ERR_clear_error();
  state_.timed_out = false;
  state_.deadline_passed = false;
  state_.error = 0;
  std::size_t got = 0;
  const int status = SSL_read_ex(ssl_, buffer, capacity, &got);
  if (status == 1) {
    result.count = got;
    return result;
  }
  const int code = SSL_get_error(ssl_, status);
  if (code == SSL_ERROR_ZERO_RETURN ||
      (code == SSL_ERROR_SYSCALL && !state_.timed_out && !state_.deadline_passed && state_.error == 0 &&
       ERR_peek_error() == 0)) {
    result.closed = true;
    return result;
  }
  result.error = describe_failure(status, false);
  return result;
}

TransportResult TlsConnection::write_all(std::string_view bytes) {
  TransportResult result;
  while (!bytes.empty()) {
    ERR_clear_error();
    state_.timed_out = false;
    state_.deadline_passed = false;
    state_.error = 0;
    std::size_t written = 0;
    const int status = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written);
    if (status != 1) {
      result.error = describe_failure(status, true);
      return result;
    }
    bytes.remove_prefix(written);
    result.count += written;
  }
  return result;
}

}  // namespace velmora::mailbox
