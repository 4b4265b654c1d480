#include "core/mail/provider_send_commands.h"

#include "core/mail/gmail_send.h"
#include "core/mail/mail_inputs.h"
#include "core/mail/microsoft_graph_send.h"
#include "core/mail/zoho_mail_send.h"

namespace velmora::mail {

void register_provider_send_commands(commands::CommandTable& table) {
  using commands::Arg;
  using commands::async_command;
  table.add(async_command(
      "send_google_oauth_email", "Gmail API send",
      [](std::string account_key, GmailSendEmailInput input) { return send_google_oauth_email(account_key, input); },
      Arg<std::string>{"accountKey"}, Arg<GmailSendEmailInput>{"input"}));
  table.add(async_command(
      "send_microsoft_graph_email", "Microsoft Graph send",
      [](std::string account_key, MicrosoftSendEmailInput input) {
        return send_microsoft_graph_email(account_key, input);
      },
      Arg<std::string>{"accountKey"}, Arg<MicrosoftSendEmailInput>{"input"}));
  table.add(async_command(
      "send_zoho_mail_email", "Zoho Mail send",
      [](std::string account_key, ZohoSendEmailInput input) { return send_zoho_mail_email(account_key, input); },
      Arg<std::string>{"accountKey"}, Arg<ZohoSendEmailInput>{"input"}));
}

}  // namespace velmora::mail
