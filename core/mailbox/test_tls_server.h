#pragma once
// A misbehaving loopback server for tests: it accepts one connection on 127.0.0.1 and then stays
// silent, either at once (no TLS handshake) or after completing the handshake with the given
// certificate (a server that never greets).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace velmora::mailbox::testing {

class SilentServer {
 public:
  enum class Mode { silent_tcp, tls_then_silent };

  SilentServer(Mode mode, std::string certificate = {}, std::string key = {})
      : mode_(mode), certificate_(std::move(certificate)), key_(std::move(key)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~SilentServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::uint16_t port() const { return port_; }

 private:
  bool wait_readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  void serve() {
    if (!wait_readable(listener_)) return;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    if (mode_ == Mode::tls_then_silent) {
      context = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_chain_file(context, certificate_.c_str());
      SSL_CTX_use_PrivateKey_file(context, key_.c_str(), SSL_FILETYPE_PEM);
      ssl = SSL_new(context);
      SSL_set_fd(ssl, client);
      SSL_accept(ssl);  // fails when the client refuses the certificate; silence follows either way
    }
    while (!stop_) {  // hold the connection open without a word until the test ends
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char sink[4096];
        if (ssl ? SSL_read(ssl, sink, sizeof sink) <= 0 : ::recv(client, sink, sizeof sink, 0) <= 0) break;
      }
    }
    while (!stop_) ::usleep(20000);
    if (ssl) SSL_free(ssl);
    if (context) SSL_CTX_free(context);
    ::close(client);
  }

  Mode mode_;
  std::string certificate_;
  std::string key_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace velmora::mailbox::testing
