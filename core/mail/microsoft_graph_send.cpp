/*
 * Turns a send request into a JSON message, posts it to Microsoft Graph and maps the reply to a
 * result or an error text. The send runs in a fixed order: credential, sender match, access token,
 * body, attachments, HTTP client, then the caller's hand-over note and the request itself. A
 * failure at or before the note returns with the message not yet posted. The access token cache is
 * shared with other sends: a 401 reply drops this account's entry from it.
 */
#include "core/mail/microsoft_graph_send.h"

#include "core/mail/access_token_cache.h"
#include "core/mail/access_token_for_send.h"
#include "core/mail/attachment_check.h"
#include "core/mail/attachment_reader.h"
#include "core/mail/provider_http_client.h"
#include "core/mail/provider_text.h"
#include "core/platform/base64.h"
#include "core/signin/oauth_credentials.h"
#include "core/signin/oauth_endpoints.h"

namespace velmora::mail {

using commands::OrderedJson;

OrderedJson graph_send_mail_body(const MicrosoftSendEmailInput& input) {
  const SendEmailFields& fields = input.fields;
  OrderedJson message = OrderedJson::object();
  message["subject"] = fields.subject;
  // The message carries one body with one content type, so HTML wins when both texts are given.
  // HTML made only of blanks counts as missing: "  " beside the plain text "Hi" sends "Hi" as
  // Text.
  const bool html = fields.html && !is_blank(*fields.html);
  message["body"] = OrderedJson{{"contentType", html ? "HTML" : "Text"}, {"content", html ? *fields.html : fields.plain_text}};
  message["from"] = OrderedJson{{"emailAddress", OrderedJson{{"address", fields.from_email}, {"name", fields.from_name}}}};
  message["toRecipients"] = OrderedJson::array(
      {OrderedJson{{"emailAddress", OrderedJson{{"address", fields.to_email}, {"name", fields.to_name.value_or("")}}}}});
  if (fields.reply_to_email && !is_blank(*fields.reply_to_email))
    message["replyTo"] =
        OrderedJson::array({OrderedJson{{"emailAddress", OrderedJson{{"address", *fields.reply_to_email}}}}});
  OrderedJson body = OrderedJson::object();
  body["message"] = std::move(message);
  body["saveToSentItems"] = true;
  return body;
}

std::optional<std::string> graph_request_id(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  for (char ch : *header) {
    const auto c = static_cast<unsigned char>(ch);
    // One byte outside the range discards the whole id instead of being stripped, so "ab\x01"
    // gives none. An empty header value passes and stays present.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  return header;
}

std::expected<commands::MicrosoftSendEmailResult, std::string> send_microsoft_graph_email(
    const std::string& account_key, const MicrosoftSendEmailInput& input,
    const BeforeHandOver& before_hand_over) {
  auto credential = signin::read_microsoft_oauth_credential(account_key);
  if (!credential) return std::unexpected(credential.error());
  // Only the requested address is trimmed and lowercased here, so the stored one must already be
  // in that form to match.
  if (unicode_trim_lower(input.fields.from_email) != credential->email)
    return std::unexpected(
        std::string("The Microsoft Graph sender address must match the connected Microsoft account."));
  auto access_token = microsoft_access_token_for_send(account_key, *credential);
  if (!access_token) return std::unexpected(access_token.error());

  OrderedJson body = graph_send_mail_body(input);
  if (auto checked = validate_attachment_inputs(input.fields.attachments); !checked)
    return std::unexpected(checked.error());
  if (!input.fields.attachments.empty()) {
    OrderedJson attachments = OrderedJson::array();
    for (const auto& attachment : input.fields.attachments) {
      auto content = read_attachment(attachment);
      // One unreadable attachment ends the whole send; the message does not go out with the
      // remaining ones.
      if (!content) return std::unexpected(content.error());
      OrderedJson item = OrderedJson::object();
      item["@odata.type"] = "#microsoft.graph.fileAttachment";
      item["name"] = attachment.name;
      item["contentType"] = attachment.content_type;
      item["contentBytes"] = platform::base64_encode(*content);
      attachments.push_back(std::move(item));
    }
    body["message"]["attachments"] = std::move(attachments);
  }

  auto client = api_http_client();
  if (!client) return std::unexpected(client.error());
  // The request hands the message over: it is noted first, and not sent when the note fails.
  if (before_hand_over) {
    if (auto noted = before_hand_over(); !noted) return std::unexpected(noted.error());
  }
  // A body that cannot be read counts as empty text; the status and headers still decide.
  auto answer = with_unreadable_body_as_empty((*client)->send(
      HttpRequest::post_json(std::string(signin::kMicrosoftGraphBase) + "/me/sendMail", body)
          .bearer(*access_token)
          .once()));
  if (!answer) return std::unexpected("Microsoft Graph network error: " + email_request_failure_text(answer.error()));
  const auto request_id = graph_request_id(answer->header("request-id"));
  const std::string text = answer->body_text();
  // Dropping the refused token keeps a later send from picking it up again. This send is not
  // repeated: it goes on to the error return below.
  if (answer->status == 401) invalidate_cached_api_access_token(ApiTokenProvider::microsoft, account_key);
  // 202 is the sole success, so even a 200 is reported as a rejection. It means that Graph took
  // the message for processing, not that it was delivered.
  if (answer->status != 202)
    return std::unexpected("Microsoft Graph rejected the email (HTTP " + std::to_string(answer->status) + "): " + text);
  std::string server_response = "HTTP 202 Accepted";
  if (request_id) server_response += " \u00b7 request-id " + *request_id;
  return commands::MicrosoftSendEmailResult{true, "Email accepted by Microsoft Graph API.", request_id, server_response};
}

}  // namespace velmora::mail
