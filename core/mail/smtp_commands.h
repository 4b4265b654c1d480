#pragma once
// The seven asynchronous SMTP commands: the stored password (save, look up, delete), the two
// connection tests and the two sends, each with the password typed in the account form or with the
// stored one.

#include <expected>
#include <string>

#include "core/commands/dispatcher.h"
#include "core/commands/result_records.h"
#include "core/mail/hand_over.h"
#include "core/mail/mail_inputs.h"

namespace velmora::mail {

using commands::CredentialCommandResult;
using commands::SmtpCommandResult;

std::expected<CredentialCommandResult, std::string> save_smtp_credential(SaveSmtpCredentialInput input);
std::expected<CredentialCommandResult, std::string> has_smtp_credential(CredentialKeyInput input);
std::expected<CredentialCommandResult, std::string> delete_smtp_credential(CredentialKeyInput input);

std::expected<SmtpCommandResult, std::string> run_connection_test(const SmtpConfiguration& configuration);
std::expected<SmtpCommandResult, std::string> run_test_email(const SmtpTestEmailInput& input);

std::expected<SmtpCommandResult, std::string> test_smtp_connection(SmtpConfiguration configuration);
std::expected<SmtpCommandResult, std::string> send_smtp_test_email(SmtpTestEmailInput input);
std::expected<SmtpCommandResult, std::string> test_saved_smtp_connection(std::string account_key,
                                                                         SmtpConfiguration configuration);
std::expected<SmtpCommandResult, std::string> send_saved_smtp_test_email(std::string account_key,
                                                                         SmtpTestEmailInput input);
// The same send, with the hand-over of a campaign's message noted through `log` first (nothing is
// noted without a note or a log).
std::expected<SmtpCommandResult, std::string> send_saved_smtp_email(std::string account_key, SmtpTestEmailInput input,
                                                                    const std::optional<HandOverNote>& hand_over,
                                                                    const HandOverLog& log);

// Adds the seven commands with their argument keys and task names. A send of the saved sender that
// names a campaign record is noted through `hand_over_log` before the end of its message goes out.
void register_smtp_commands(commands::CommandTable& table, HandOverLog hand_over_log = {});

}  // namespace velmora::mail
