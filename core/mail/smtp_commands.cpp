/*
 * Implements the SMTP commands and registers them in the command table. Credential commands change
 * the password store first and then the state cached under the account key. Sends and tests with a
 * typed password build a transport for that one call, while a saved send takes its transport from
 * the cache and drops it when sending fails. The saved connection test sits between the two: it
 * reads the stored password but builds a fresh transport. Errors travel as the unexpected string,
 * and a completed command returns a result record.
 */
#include "core/mail/smtp_commands.h"

#include "core/mail/message_composer.h"
#include "core/mail/smtp_password_store.h"
#include "core/mail/smtp_transport.h"
#include "core/mail/smtp_transport_cache.h"

namespace velmora::mail {

using commands::Arg;

namespace {

// An absent endpoint stays absent in the binding instead of becoming an endpoint with empty
// fields.
std::optional<CredentialEndpoint> endpoint_of(const std::optional<CredentialEndpointInput>& input) {
  if (!input) return std::nullopt;
  return CredentialEndpoint::of(input->host, input->port, input->username);
}

}  // namespace

std::expected<CredentialCommandResult, std::string> save_smtp_credential(SaveSmtpCredentialInput input) {
  CredentialBinding binding;
  binding.smtp = endpoint_of(input.smtp);
  binding.imap = endpoint_of(input.imap);
  // The store is written before the cached state is touched. If the write fails, the cached
  // presence and any cached transport stay as they were.
  if (auto saved = save_smtp_password(input.account_key, input.password, binding); !saved)
    return std::unexpected(saved.error());
  cache_smtp_credential_presence(input.account_key, true);
  // The next saved send for this key must build its transport again after the credential has
  // changed, rather than go on with the one from before.
  invalidate_cached_smtp_transport(input.account_key);
  return CredentialCommandResult{true, "SMTP credential saved securely in the operating-system credential store.", true};
}

// A missing credential is a successful answer whose last field is false. Only a failed lookup
// becomes an error, so callers must not read an error as "not stored".
std::expected<CredentialCommandResult, std::string> has_smtp_credential(CredentialKeyInput input) {
  auto exists = smtp_password_exists(input.account_key);
  if (!exists) return std::unexpected(exists.error());
  return CredentialCommandResult{true,
                                 *exists ? "A secure SMTP credential is stored for this sender account."
                                         : "No secure SMTP credential is stored for this sender account.",
                                 *exists};
}

// Deleting is idempotent for the caller: when nothing was stored the command still succeeds, with
// another message. Both cases mark the credential as absent and drop the cached transport.
std::expected<CredentialCommandResult, std::string> delete_smtp_credential(CredentialKeyInput input) {
  auto existed = delete_smtp_password(input.account_key);
  if (!existed) return std::unexpected(existed.error());
  cache_smtp_credential_presence(input.account_key, false);
  invalidate_cached_smtp_transport(input.account_key);
  return CredentialCommandResult{true,
                                 *existed ? "SMTP credential removed from secure storage."
                                          : "No SMTP credential was stored for this sender account.",
                                 false};
}

// Three outcomes are kept apart: a transport that cannot be built or a test that fails is an
// error, a test that answers false is a result with success false, and true is a success.
std::expected<SmtpCommandResult, std::string> run_connection_test(const SmtpConfiguration& configuration) {
  auto transport = build_smtp_transport(configuration);
  if (!transport) return std::unexpected(transport.error());
  auto answered = (*transport)->test_connection();
  if (!answered) return std::unexpected("SMTP connection test failed: " + answered.error());
  if (*answered) return SmtpCommandResult{true, "SMTP connection established successfully.", std::nullopt};
  return SmtpCommandResult{false, "The SMTP server connection test returned an unsuccessful response.", std::nullopt};
}

// The transport is built before the message, so when both the configuration and the message are
// bad, the configuration error is the one reported.
std::expected<SmtpCommandResult, std::string> run_test_email(const SmtpTestEmailInput& input) {
  auto transport = build_smtp_transport(input.configuration);
  if (!transport) return std::unexpected(transport.error());
  auto message = build_test_message(input);
  if (!message) return std::unexpected(message.error());
  auto reply = (*transport)->send(*message);
  if (!reply) return std::unexpected("The SMTP server rejected or failed to send the test email: " + reply.error());
  return SmtpCommandResult{true, "Test email accepted by the SMTP server.", std::move(*reply)};
}

std::expected<SmtpCommandResult, std::string> test_smtp_connection(SmtpConfiguration configuration) {
  return run_connection_test(configuration);
}

std::expected<SmtpCommandResult, std::string> send_smtp_test_email(SmtpTestEmailInput input) {
  return run_test_email(input);
}

std::expected<SmtpCommandResult, std::string> test_saved_smtp_connection(std::string account_key,
                                                                         SmtpConfiguration configuration) {
  // The password is requested for the host, port and user name of this configuration as well as
  // for the account key, so the lookup knows where the password is about to be used.
  auto password = read_smtp_password_for(
      account_key, CredentialUse::smtp,
      CredentialEndpoint::of(configuration.host, configuration.port, configuration.username));
  if (!password) return std::unexpected(password.error());
  // Whatever password the caller put in the configuration is replaced by the stored one. The
  // parameter is a copy, so the caller's record does not change.
  configuration.password = std::move(*password);
  return run_connection_test(configuration);
}

std::expected<SmtpCommandResult, std::string> send_saved_smtp_test_email(std::string account_key,
                                                                         SmtpTestEmailInput input) {
  // Without a note and with an empty log this is the plain form of the saved send.
  return send_saved_smtp_email(std::move(account_key), std::move(input), std::nullopt, {});
}

std::expected<SmtpCommandResult, std::string> send_saved_smtp_email(std::string account_key, SmtpTestEmailInput input,
                                                                    const std::optional<HandOverNote>& hand_over,
                                                                    const HandOverLog& log) {
  // The account key is passed on without being moved, because it is needed again below to drop the
  // transport if the send fails.
  auto transport = get_or_create_cached_smtp_transport(account_key, input.configuration);
  if (!transport) return std::unexpected(transport.error());
  auto message = build_test_message(input);
  if (!message) return std::unexpected(message.error());
  std::optional<std::string> refusal;
  auto reply = (*transport)->send(*message, hand_over_hook(log, hand_over, refusal));
  // Must be tested before the reply: a refused hand-over also makes send() fail, and would
  // otherwise be reported as a server failure and cost the account its cached transport.
  if (refusal) return std::unexpected(hand_over_refused_text(*refusal));
  if (!reply) {
    // After a failed send the connection may be in an unknown state, so the next send starts with
    // a new transport. A message that could not be built returns earlier and leaves the cached one
    // in place.
    invalidate_cached_smtp_transport(account_key);
    return std::unexpected("The SMTP server rejected or failed to send the email: " + reply.error());
  }
  return SmtpCommandResult{true, "Email accepted by the SMTP server.", std::move(*reply)};
}

// The names and argument keys given here are what callers use, so changing one breaks them even
// though the code still compiles.
void register_smtp_commands(commands::CommandTable& table, HandOverLog hand_over_log) {
  table.add(commands::async_command("test_smtp_connection", "SMTP connection", &test_smtp_connection,
                                    Arg<SmtpConfiguration>{"configuration"}));
  table.add(commands::async_command("send_smtp_test_email", "SMTP test-email", &send_smtp_test_email,
                                    Arg<SmtpTestEmailInput>{"input"}));
  table.add(commands::async_command("save_smtp_credential", "Secure credential", &save_smtp_credential,
                                    Arg<SaveSmtpCredentialInput>{"input"}));
  table.add(commands::async_command("has_smtp_credential", "Secure credential lookup", &has_smtp_credential,
                                    Arg<CredentialKeyInput>{"input"}));
  table.add(commands::async_command("delete_smtp_credential", "Secure credential deletion", &delete_smtp_credential,
                                    Arg<CredentialKeyInput>{"input"}));
  table.add(commands::async_command("test_saved_smtp_connection", "Saved SMTP connection", &test_saved_smtp_connection,
                                    Arg<std::string>{"accountKey"}, Arg<SmtpConfiguration>{"configuration"}));
  // A campaign's send names its record ("handOver"): the hand-over is noted before the final dot.
  table.add(commands::async_command(
      "send_saved_smtp_test_email", "Saved SMTP email",
      [log = std::move(hand_over_log)](std::string account_key, SmtpTestEmailInput input,
                                       std::optional<HandOverNote> hand_over) {
        return send_saved_smtp_email(std::move(account_key), std::move(input), hand_over, log);
      },
      Arg<std::string>{"accountKey"}, Arg<SmtpTestEmailInput>{"input"}, Arg<std::optional<HandOverNote>>{"handOver"}));
}

}  // namespace velmora::mail
