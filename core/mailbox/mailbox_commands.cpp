/*
 * Connects the command table to the IMAP code: each of the three commands turns an account key and
 * an IMAP configuration into a stored password, then passes configuration and password on to the
 * connection test, the bounce scan or the reply scan. The lookup has to come first, because a
 * failure there ends the command with the lookup's own error text and no IMAP work is started. The
 * command functions share no mutable state, so a call depends on its arguments and on what the
 * password store holds at that moment.
 */
#include "core/mailbox/mailbox_commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/mail/smtp_password_store.h"
#include "core/mailbox/bounce_scan.h"
#include "core/mailbox/imap_configuration.h"
#include "core/mailbox/imap_connection_test.h"
#include "core/mailbox/reply_scan.h"

namespace velmora::mailbox {

namespace {

using velmora::commands::Arg;
using velmora::commands::ImapCommandResult;
using velmora::commands::MailboxBounceScanResult;
using velmora::commands::MailboxReplyScanResult;

// Stands in for a `maxMessages` that is absent or null. An explicit 0 is a value and reaches the
// scan as 0, not as 50.
constexpr std::uint32_t default_scan_messages = 50;

// The stored password, when it was entered for this IMAP server and user.
std::expected<std::string, std::string> saved_imap_password(std::string_view account_key,
                                                            const ImapConfiguration& configuration) {
  // Host, port and username are part of the request, so the account key alone does not decide
  // which password comes back.
  return velmora::mail::read_smtp_password_for(
      account_key, velmora::mail::CredentialUse::imap,
      velmora::mail::CredentialEndpoint::of(configuration.host, configuration.port, configuration.username));
}

std::expected<ImapCommandResult, std::string> test_saved_imap_connection(std::string account_key,
                                                                        ImapConfiguration configuration) {
  auto password = saved_imap_password(account_key, configuration);
  // The error text goes on without a prefix; callers see the exact words of the password lookup.
  if (!password) return std::unexpected(password.error());
  return run_imap_connection_test(configuration, *password);
}

std::expected<MailboxBounceScanResult, std::string> scan_saved_imap_bounces(std::string account_key,
                                                                           ImapConfiguration configuration,
                                                                           std::optional<std::uint32_t> max_messages) {
  auto password = saved_imap_password(account_key, configuration);
  if (!password) return std::unexpected(password.error());
  // `value_or` acts on a missing value alone: nullopt becomes 50, while 10 stays 10. Range checks
  // beyond u32 are left to the scan.
  return run_bounce_scan(configuration, *password, max_messages.value_or(default_scan_messages));
}

std::expected<MailboxReplyScanResult, std::string> scan_saved_imap_replies(std::string account_key,
                                                                          ImapConfiguration configuration,
                                                                          std::optional<std::uint32_t> max_messages) {
  auto password = saved_imap_password(account_key, configuration);
  if (!password) return std::unexpected(password.error());
  return run_reply_scan(configuration, *password, max_messages.value_or(default_scan_messages));
}

}  // namespace

// The `Arg` entries stand in the same order and have the same types as the parameters of the
// function they describe, and their names are the JSON keys the caller must use. Changing a
// signature means changing its entry here too.
void register_mailbox_commands(velmora::commands::CommandTable& table) {
  table.add(velmora::commands::async_command("test_saved_imap_connection", "Saved IMAP connection",
                                             test_saved_imap_connection, Arg<std::string>{"accountKey"},
                                             Arg<ImapConfiguration>{"configuration"}));
  table.add(velmora::commands::async_command("scan_saved_imap_bounces", "Mailbox bounce-scan", scan_saved_imap_bounces,
                                             Arg<std::string>{"accountKey"}, Arg<ImapConfiguration>{"configuration"},
                                             Arg<std::optional<std::uint32_t>>{"maxMessages"}));
  table.add(velmora::commands::async_command("scan_saved_imap_replies", "Mailbox reply-scan", scan_saved_imap_replies,
                                             Arg<std::string>{"accountKey"}, Arg<ImapConfiguration>{"configuration"},
                                             Arg<std::optional<std::uint32_t>>{"maxMessages"}));
}

}  // namespace velmora::mailbox
