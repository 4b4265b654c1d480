#pragma once
// A configured, pooled SMTP client for one server and one login. Shared: every holder may send at
// the same time, each send on its own pooled connection; at most `max_connections` exist, idle ones
// are closed after `idle_timeout`, and a kept connection that the server has closed is replaced
// before it is used again. The pool closes connections without QUIT (idle ones, the ones of a
// released transport, one whose server stopped answering), so that no caller waits for a server
// that went silent.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/mail/mail_inputs.h"
#include "core/mail/message_composer.h"
#include "core/mail/smtp_connection.h"
#include "core/mail/smtp_endpoint.h"

namespace velmora::mail {

struct SmtpPoolOptions {
  std::size_t max_connections = 10;
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(60);
};

class SmtpTransport {
 public:
  // `first` is a connection made for the endpoint; it becomes the first idle member of the pool.
  SmtpTransport(SmtpEndpoint endpoint, std::unique_ptr<SmtpConnection> first, SmtpPoolOptions options);
  ~SmtpTransport();  // closes the idle connections without QUIT: it never waits for the server

  SmtpTransport(const SmtpTransport&) = delete;
  SmtpTransport& operator=(const SmtpTransport&) = delete;

  const SmtpEndpoint& endpoint() const { return endpoint_; }

  // Sends the message with its envelope; the server's final reply or the client's error text.
  // `before_hand_over` runs just before the end of the message goes out (see SmtpConnection::send).
  std::expected<std::string, std::string> send(const ComposedMessage& message,
                                               const BeforeHandOver& before_hand_over = {});

  // Opens a connection (TLS and login included) and probes it with NOOP; false when the server
  // answers the probe negatively.
  std::expected<bool, std::string> test_connection();

  // Connections that exist now (idle or in use), and the idle ones among them.
  std::size_t connection_count() const;
  std::size_t idle_count() const;

 private:
  struct Idle {
    std::unique_ptr<SmtpConnection> connection;
    std::chrono::steady_clock::time_point since;
  };

  std::expected<std::unique_ptr<SmtpConnection>, std::string> acquire();
  void give_back(std::unique_ptr<SmtpConnection> connection, bool reusable);
  void close_idle_connections();

  const SmtpEndpoint endpoint_;
  const SmtpPoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable slot_free_;
  std::condition_variable reaper_wake_;
  std::vector<Idle> idle_;  // most recently used last
  std::size_t count_ = 0;   // idle and in use
  bool stopping_ = false;
  std::thread reaper_;
};

// Checks the configuration and builds a transport (nothing connects yet). Errors are the texts of
// the command answers ("SMTP host is required.", ...).
std::expected<std::shared_ptr<SmtpTransport>, std::string> build_smtp_transport(const SmtpConfiguration& configuration,
                                                                               SmtpPoolOptions options = {});

}  // namespace velmora::mail
