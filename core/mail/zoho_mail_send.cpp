/*
 * Sends one email through the Zoho Mail HTTP API and hands failures back as error text.
 * send_zoho_mail_email drives the rest: it checks the sender against the stored credential, gets
 * an access token, uploads the attachments one by one, then posts a JSON message that refers to
 * those uploads. The helpers before it only build or read text and JSON and do no network work.
 * The order matters: the sender and attachment checks come before the first upload, and
 * before_hand_over runs after the last upload, just before the message request.
 */
#include "core/mail/zoho_mail_send.h"

#include <cctype>

#include "core/mail/access_token_cache.h"
#include "core/mail/access_token_for_send.h"
#include "core/mail/attachment_check.h"
#include "core/mail/attachment_reader.h"
#include "core/mail/provider_http_client.h"
#include "core/mail/provider_text.h"
#include "core/signin/oauth_credentials.h"

namespace velmora::mail {

using commands::Json;
using commands::OrderedJson;

namespace {

// The account id as one path segment: anything but letters, digits and "-._~" is percent-encoded,
// so a stored value can never change the path it is sent to.
std::string path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // std::isalnum needs a value in the unsigned char range, and a negative char would also give a
    // negative index into kHex below.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      // High half first, in upper case: "/" is 0x2F, so the shift gives 2 and the mask gives 15,
      // which is written as "%2F".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The fallback covers three cases alike: `object` is not a JSON object, the key is missing, or its
// value is not a string. A number is not converted to text.
std::string text_or(const Json& object, const char* key, std::string_view fallback) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(fallback);
}

}  // namespace

OrderedJson zoho_message_body(const ZohoSendEmailInput& input) {
  const SendEmailFields& fields = input.fields;
  // HTML that is present but blank counts as absent, so content and mailFormat switch together and
  // an empty HTML part never hides the plain text.
  const bool html = fields.html && !is_blank(*fields.html);
  OrderedJson body = OrderedJson::object();
  body["fromAddress"] = fields.from_email;
  body["toAddress"] = fields.to_email;
  body["subject"] = fields.subject;
  body["content"] = html ? *fields.html : fields.plain_text;
  body["mailFormat"] = html ? "html" : "plaintext";
  if (fields.reply_to_email && !is_blank(*fields.reply_to_email)) body["replyTo"] = *fields.reply_to_email;
  return body;
}

// Does not fail on an incomplete answer: a missing storeName or attachmentPath becomes an empty
// string, and a missing attachmentName becomes the name the file was uploaded under.
OrderedJson zoho_uploaded_attachment(const Json& data, std::string_view own_name) {
  OrderedJson entry = OrderedJson::object();
  entry["storeName"] = text_or(data, "storeName", "");
  entry["attachmentPath"] = text_or(data, "attachmentPath", "");
  entry["attachmentName"] = text_or(data, "attachmentName", own_name);
  return entry;
}

std::optional<std::string> zoho_message_id(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return std::nullopt;
  // The first key that holds a string wins. A messageId of another type is passed over and
  // messageID is still tried.
  for (const char* key : {"messageId", "messageID"}) {
    const auto id = data->find(key);
    if (id != data->end() && id->is_string()) return id->get<std::string>();
  }
  return std::nullopt;
}

std::expected<commands::ZohoSendEmailResult, std::string> send_zoho_mail_email(const std::string& account_key,
                                                                               const ZohoSendEmailInput& input,
    const BeforeHandOver& before_hand_over) {
  auto credential = signin::read_zoho_oauth_credential(account_key);
  if (!credential) return std::unexpected(credential.error());
  // Only the typed address is trimmed and lower-cased here; the credential's address is compared
  // as it is stored, so it has to be in that form already to match.
  if (unicode_trim_lower(input.fields.from_email) != credential->email)
    return std::unexpected(std::string("The Zoho Mail sender address must match the connected Zoho account."));
  auto access_token = zoho_access_token_for_send(account_key, *credential);
  if (!access_token) return std::unexpected(access_token.error());

  OrderedJson body = zoho_message_body(input);
  // Checks the whole list before the loop, so a bad last attachment is reported before the first
  // one has been uploaded.
  if (auto checked = validate_attachment_inputs(input.fields.attachments); !checked)
    return std::unexpected(checked.error());

  const std::string account_base =
      credential->mail_api_base_url + "/api/accounts/" + path_segment(credential->provider_account_id);
  const std::string authorization = "Zoho-oauthtoken " + *access_token;
  OrderedJson uploaded = OrderedJson::array();
  for (const auto& attachment : input.fields.attachments) {
    // Each file is read only when its turn comes and its bytes move into the request, so the loop
    // holds one file's content at a time. A failure here or below ends the send before any message
    // is posted, even if earlier files are already uploaded.
    auto content = read_attachment(attachment);
    if (!content) return std::unexpected(content.error());
    auto client = api_http_client();
    if (!client) return std::unexpected(client.error());
    HttpRequest upload;
    upload.method = "POST";
    upload.url = account_base + "/messages/attachments";
    upload.query = {{"fileName", attachment.name}, {"isInline", "false"}};
    upload.header("Authorization", authorization).header("Accept", "application/json");
    upload.header("Content-Type", attachment.content_type);
    upload.body = std::move(*content);
    upload.once();
    auto answer = with_unreadable_body_as_empty((*client)->send(upload));
    if (!answer) return std::unexpected("Zoho attachment upload network error: " + answer.error().text);
    const std::string text = answer->body_text();
    if (!answer->is_success()) {
      // A 401 drops the cached token so that a later send does not pick it up again. This send
      // still fails; nothing here repeats the upload.
      if (answer->status == 401) invalidate_cached_api_access_token(ApiTokenProvider::zoho, account_key);
      return std::unexpected("Zoho Mail could not upload attachment '" + attachment.name + "' (HTTP " +
                             std::to_string(answer->status) + "): " + text);
    }
    // The message needs the values from this answer, so an unreadable one ends the send, unlike
    // the answer to the message request below.
    auto parsed = commands::parse_json_strict(answer->body);
    if (!parsed) return std::unexpected("Zoho returned an invalid attachment response: " + parsed.error().text);
    if (!parsed->is_object() || !parsed->contains("data"))
      return std::unexpected(std::string("Zoho attachment response did not contain data."));
    uploaded.push_back(zoho_uploaded_attachment(parsed->at("data"), attachment.name));
  }
  // The key is left out altogether when there are no attachments, rather than sent as an empty
  // array.
  if (!uploaded.empty()) body["attachments"] = std::move(uploaded);

  // Obtained before the note is taken, so that failing to get a client leaves nothing noted.
  auto client = api_http_client();
  if (!client) return std::unexpected(client.error());
  // The request hands the message over: it is noted first, and not sent when the note fails.
  if (before_hand_over) {
    if (auto noted = before_hand_over(); !noted) return std::unexpected(noted.error());
  }
  auto answer = with_unreadable_body_as_empty((*client)->send(
      HttpRequest::post_json(account_base + "/messages", body)
          .header("Authorization", authorization)
          .header("Accept", "application/json")
          .once()));
  if (!answer) return std::unexpected("Zoho Mail API network error: " + email_request_failure_text(answer.error()));
  const std::string text = answer->body_text();
  if (!answer->is_success()) {
    if (answer->status == 401) invalidate_cached_api_access_token(ApiTokenProvider::zoho, account_key);
    return std::unexpected("Zoho Mail API rejected the email (HTTP " + std::to_string(answer->status) + "): " + text);
  }
  const auto parsed = commands::parse_json_strict(answer->body);
  const Json document = parsed ? *parsed : Json::object();  // a body that is not JSON counts as empty
  // The HTTP status alone decides success. An answer without a readable id still counts as
  // accepted and only leaves the id empty, because reporting a failure could lead to the same
  // email being sent twice.
  return commands::ZohoSendEmailResult{true, "Email accepted by Zoho Mail API.", zoho_message_id(document),
                                       "HTTP " + std::to_string(answer->status) + " \u00b7 " + text};
}

}  // namespace velmora::mail
