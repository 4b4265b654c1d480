#include "core/mail/smtp_transport.h"

#include <algorithm>

#include "core/mail/account_key.h"

namespace velmora::mail {

SmtpTransport::SmtpTransport(SmtpEndpoint endpoint, std::unique_ptr<SmtpConnection> first, SmtpPoolOptions options)
    : endpoint_(std::move(endpoint)), options_(options) {
  if (first) {
    idle_.push_back({std::move(first), std::chrono::steady_clock::now()});
    count_ = 1;
  }
  reaper_ = std::thread([this] { close_idle_connections(); });
}

SmtpTransport::~SmtpTransport() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  reaper_wake_.notify_all();
  reaper_.join();
  // The last holder lets go, often right after a failure, and waits for this: a server that went
  // silent would hold it for one time-out per idle connection if each said QUIT.
  for (auto& idle : idle_) idle.connection->close_without_quit();
  idle_.clear();
}

std::size_t SmtpTransport::connection_count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::size_t SmtpTransport::idle_count() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

std::expected<std::unique_ptr<SmtpConnection>, std::string> SmtpTransport::acquire() {
  std::unique_ptr<SmtpConnection> connection;
  {
    std::unique_lock lock(mutex_);
    slot_free_.wait(lock, [this] { return !idle_.empty() || count_ < options_.max_connections; });
    if (!idle_.empty()) {
      connection = std::move(idle_.back().connection);
      idle_.pop_back();
    } else {
      ++count_;
    }
  }
  // A kept connection that the server closed meanwhile is replaced, not used.
  if (connection && connection->kept_connection_usable()) return connection;
  if (connection) connection->close_without_quit();
  connection.reset();
  auto made = SmtpConnection::create(endpoint_);
  if (!made) {
    {
      std::lock_guard lock(mutex_);
      --count_;
    }
    slot_free_.notify_one();
    return std::unexpected(made.error());
  }
  return std::move(*made);
}

void SmtpTransport::give_back(std::unique_ptr<SmtpConnection> connection, bool reusable) {
  if (!reusable) {
    // A server that stopped answering would not answer QUIT either.
    if (connection->server_stopped_answering()) connection->close_without_quit();
    connection.reset();  // closes the server connection, if one is still open
    {
      std::lock_guard lock(mutex_);
      --count_;
    }
    slot_free_.notify_one();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    idle_.push_back({std::move(connection), std::chrono::steady_clock::now()});
  }
  // The reaper is not woken: see close_idle_connections.
  slot_free_.notify_one();
}

void SmtpTransport::close_idle_connections() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<SmtpConnection>> expired;
    auto next = std::chrono::steady_clock::time_point::max();
    for (auto it = idle_.begin(); it != idle_.end();) {
      const auto deadline = it->since + options_.idle_timeout;
      if (deadline <= now) {
        expired.push_back(std::move(it->connection));
        it = idle_.erase(it);
      } else {
        next = std::min(next, deadline);
        ++it;
      }
    }
    if (!expired.empty()) {
      count_ -= expired.size();
      lock.unlock();
      slot_free_.notify_all();
      // Closed outside the lock and without QUIT, so that a server gone silent meanwhile cannot
      // hold this thread, and with it the release of the transport, for a time-out.
      for (auto& connection : expired) connection->close_without_quit();
      expired.clear();
      lock.lock();
      continue;
    }
    // With no idle connection it looks again one idle time-out from now: any connection given
    // back meanwhile has a later deadline, so nobody needs to wake it (a wake on every send would
    // cost two thread switches and a contended lock per message).
    if (next == std::chrono::steady_clock::time_point::max())
      next = now + std::max(options_.idle_timeout, std::chrono::milliseconds(1));
    reaper_wake_.wait_until(lock, next);
  }
}

std::expected<std::string, std::string> SmtpTransport::send(const ComposedMessage& message,
                                                            const BeforeHandOver& before_hand_over) {
  auto connection = acquire();
  if (!connection) return std::unexpected(connection.error());
  auto result = (*connection)->send(message, before_hand_over);
  // After a failure the state of the server dialogue is unknown: that connection is not reused.
  give_back(std::move(*connection), result.has_value());
  return result;
}

std::expected<bool, std::string> SmtpTransport::test_connection() {
  auto connection = acquire();
  if (!connection) return std::unexpected(connection.error());
  auto result = (*connection)->probe();
  give_back(std::move(*connection), result.has_value() && *result);
  return result;
}

std::expected<std::shared_ptr<SmtpTransport>, std::string> build_smtp_transport(const SmtpConfiguration& configuration,
                                                                               SmtpPoolOptions options) {
  const std::string host(trim_unicode_space(configuration.host));
  if (host.empty()) return std::unexpected(std::string("SMTP host is required."));
  if (configuration.port == 0) return std::unexpected(std::string("SMTP port must be greater than zero."));
  const std::string username(trim_unicode_space(configuration.username));
  if (username.empty() != configuration.password.empty())
    return std::unexpected(std::string("SMTP username and password must either both be provided or both be empty."));
  if (configuration.security == SmtpSecurity::none && host != "localhost" && host != "127.0.0.1" && host != "::1")
    return std::unexpected(std::string(
        "Unencrypted SMTP is allowed only for a local SMTP server. Use implicit TLS or STARTTLS for remote servers."));

  SmtpEndpoint endpoint;
  endpoint.host = host;
  endpoint.port = configuration.port;
  endpoint.security = configuration.security;
  endpoint.timeout = configuration.effective_timeout();
  if (!username.empty()) endpoint.login = SmtpLogin{username, configuration.password};

  auto first = SmtpConnection::create(endpoint);
  if (!first) {
    switch (configuration.security) {
      case SmtpSecurity::start_tls:
        return std::unexpected("Could not create a STARTTLS SMTP connection: " + first.error());
      case SmtpSecurity::implicit_tls:
        return std::unexpected("Could not create an implicit TLS SMTP connection: " + first.error());
      case SmtpSecurity::none:
        return std::unexpected("Could not create an unencrypted SMTP connection: " + first.error());
    }
  }
  return std::make_shared<SmtpTransport>(std::move(endpoint), std::move(*first), options);
}

}  // namespace velmora::mail
