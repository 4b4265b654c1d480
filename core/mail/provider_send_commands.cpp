/*
 * Registers the three provider sends in the command table and puts the hand-over note in front of
 * them. A command's lambda passes its decoded arguments to noted_send, which builds a hook from
 * the log and the optional note and gives it to the provider's send function. If the hook has
 * recorded a refusal by the time the send returns, the command answers with that refusal in place
 * of the send's own result.
 */
#include "core/mail/provider_send_commands.h"

#include <optional>
#include <utility>

#include "core/mail/gmail_send.h"
#include "core/mail/hand_over.h"
#include "core/mail/mail_inputs.h"
#include "core/mail/microsoft_graph_send.h"
#include "core/mail/zoho_mail_send.h"

namespace velmora::mail {

namespace {

// A provider's send with the hand-over of a campaign's message noted first; a note that fails
// stops the send with its own text.
template <class Send>
auto noted_send(const HandOverLog& log, const std::optional<HandOverNote>& hand_over, Send send)
    -> decltype(send(BeforeHandOver{})) {
  // Filled through the hook while send runs and read after it returns. It lives on this stack
  // frame, so a send must not keep the hook for later.
  std::optional<std::string> refusal;
  auto result = send(hand_over_hook(log, hand_over, refusal));
  if (refusal) return std::unexpected(hand_over_refused_text(*refusal));
  return result;
}

}  // namespace

void register_provider_send_commands(commands::CommandTable& table, HandOverLog hand_over_log) {
  using commands::Arg;
  using commands::async_command;
  // The three lambdas share one log, and copying a lambda copies just the pointer. The log lives
  // as long as the last of them, past the end of this function.
  auto log = std::make_shared<const HandOverLog>(std::move(hand_over_log));
  table.add(async_command(
      "send_google_oauth_email", "Gmail API send",
      [log](std::string account_key, GmailSendEmailInput input, std::optional<HandOverNote> hand_over) {
        return noted_send(*log, hand_over, [&](const BeforeHandOver& before) {
          return send_google_oauth_email(account_key, input, before);
        });
      },
      Arg<std::string>{"accountKey"}, Arg<GmailSendEmailInput>{"input"}, Arg<std::optional<HandOverNote>>{"handOver"}));
  table.add(async_command(
      "send_microsoft_graph_email", "Microsoft Graph send",
      [log](std::string account_key, MicrosoftSendEmailInput input, std::optional<HandOverNote> hand_over) {
        return noted_send(*log, hand_over, [&](const BeforeHandOver& before) {
          return send_microsoft_graph_email(account_key, input, before);
        });
      },
      Arg<std::string>{"accountKey"}, Arg<MicrosoftSendEmailInput>{"input"},
      Arg<std::optional<HandOverNote>>{"handOver"}));
  table.add(async_command(
      "send_zoho_mail_email", "Zoho Mail send",
      [log](std::string account_key, ZohoSendEmailInput input, std::optional<HandOverNote> hand_over) {
        return noted_send(*log, hand_over, [&](const BeforeHandOver& before) {
          return send_zoho_mail_email(account_key, input, before);
        });
      },
      Arg<std::string>{"accountKey"}, Arg<ZohoSendEmailInput>{"input"}, Arg<std::optional<HandOverNote>>{"handOver"}));
}

}  // namespace velmora::mail
