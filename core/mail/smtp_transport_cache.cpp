/*
 * Keeps one SMTP transport per account key for the whole process, so that sends with the same
 * settings share a connection pool. A hit needs an equal fingerprint; on a miss the stored
 * password is read, a transport is built and then stored, unless another thread stored a matching
 * one first. Failures are not cached, so the next call tries again.
 */
#include "core/mail/smtp_transport_cache.h"

#include "core/app/test_trust.h"
#include "core/mail/account_key.h"
#include "core/mail/process_cache.h"
#include "core/mail/smtp_password_store.h"

namespace velmora::mail {

namespace {

struct CachedSmtpTransport {
  std::string fingerprint;
  std::shared_ptr<SmtpTransport> transport;
};

ProcessCache<CachedSmtpTransport>& transport_cache() {
  static ProcessCache<CachedSmtpTransport> cache;
  return cache;
}

}  // namespace

// Password and time-out are left out: a new password needs invalidate_cached_smtp_transport, and a
// new time-out alone keeps the old transport.
std::string smtp_transport_fingerprint(const SmtpConfiguration& configuration) {
  return ascii_lower(trim_unicode_space(configuration.host)) + "|" + std::to_string(configuration.port) + "|" +
         ascii_lower(trim_unicode_space(configuration.username)) + "|" +
         std::string(fingerprint_label(configuration.security));
}

std::expected<std::shared_ptr<SmtpTransport>, std::string> get_or_create_cached_smtp_transport(
    std::string_view account_key, const SmtpConfiguration& configuration) {
  const std::string key = transport_cache_key(account_key);
  const std::string fingerprint = smtp_transport_fingerprint(configuration);
  if (auto cached = transport_cache().find(key); cached && cached->fingerprint == fingerprint)
    return cached->transport;

  auto password = read_smtp_password_for(
      key, CredentialUse::smtp, CredentialEndpoint::of(configuration.host, configuration.port, configuration.username));
  if (!password) return std::unexpected(password.error());
  SmtpConfiguration with_stored = configuration;
  with_stored.password = std::move(*password);
  // Test builds only: a benchmark's loopback server that cannot log anyone in.
  if (app::smtp_login_left_out(trim_unicode_space(configuration.host), configuration.port)) {
    with_stored.username.clear();
    with_stored.password.clear();
  }
  auto built = build_smtp_transport(with_stored);
  if (!built) return std::unexpected(built.error());

  std::shared_ptr<SmtpTransport> replaced;  // released after the lock, by its last user
  // Looks again, because another thread may have stored a match while this one was building. That
  // one then wins and *built is dropped.
  auto stored = transport_cache().with_entries([&](auto& entries) -> std::shared_ptr<SmtpTransport> {
    auto it = entries.find(key);
    if (it != entries.end() && it->second.fingerprint == fingerprint) return it->second.transport;
    // Moved out first: overwriting the entry would run ~SmtpTransport, which joins a thread, under
    // the cache lock.
    if (it != entries.end()) replaced = std::move(it->second.transport);
    entries.insert_or_assign(key, CachedSmtpTransport{fingerprint, *built});
    return *built;
  });
  if (!stored) return std::unexpected(std::string("The SMTP connection pool cache is unavailable."));
  return *stored;
}

// Only the cache lets go here; senders that still hold the transport can finish with it.
void invalidate_cached_smtp_transport(std::string_view account_key) {
  std::shared_ptr<SmtpTransport> removed;  // released after the lock
  transport_cache().with_entries([&](auto& entries) {
    if (auto it = entries.find(transport_cache_key(account_key)); it != entries.end()) {
      removed = std::move(it->second.transport);
      entries.erase(it);
    }
    return true;
  });
}

}  // namespace velmora::mail
