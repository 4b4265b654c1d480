/*
 * Sends one message through the Gmail API in a fixed order: credential, sender checks, access
 * token, raw message, HTTP client, hand-over note, request. Every step returns its error at once,
 * so whatever can fail locally does so before the note is written. After the request, the error
 * texts separate a message that was refused from one that was accepted but whose reply could not
 * be read.
 */
#include "core/mail/gmail_send.h"

#include "core/commands/decode.h"
#include "core/mail/access_token_cache.h"
#include "core/mail/access_token_for_send.h"
#include "core/mail/gmail_raw_message.h"
#include "core/mail/provider_http_client.h"
#include "core/mail/provider_text.h"
#include "core/signin/oauth_credentials.h"

namespace velmora::mail {

namespace {

// The part of the API's reply that is passed on to the caller. A reply without an id is an error,
// while a missing threadId only leaves that field empty.
struct GmailApiSendResponse {
  std::string id;
  std::optional<std::string> thread_id;

  static std::expected<GmailApiSendResponse, std::string> from_json(const commands::Json& value) {
    GmailApiSendResponse out;
    commands::FieldReader reader(value, "GmailApiSendResponse");
    reader.required("id", out.id).optional("threadId", out.thread_id);
    return reader.finish(std::move(out));
  }
};

}  // namespace

std::expected<commands::GmailSendEmailResult, std::string> send_google_oauth_email(const std::string& account_key,
                                                                                    const GmailSendEmailInput& input,
    const BeforeHandOver& before_hand_over) {
  auto credential = signin::read_google_oauth_credential(account_key);
  if (!credential) return std::unexpected(credential.error());
  // Only the account key is trimmed and lower-cased here, so the credential's address must already
  // be stored in that form to match.
  if (unicode_trim_lower(account_key) != credential->email)
    return std::unexpected(std::string(
        "The saved Google OAuth credential does not match this sender. Reconnect the Gmail account."));
  if (unicode_trim_lower(input.fields.from_email) != credential->email)
    return std::unexpected(std::string("The Gmail API sender address must match the connected Google account."));

  auto access_token = google_access_token_for_send(account_key, *credential);
  if (!access_token) return std::unexpected(access_token.error());
  auto raw = build_gmail_raw_message(input);
  if (!raw) return std::unexpected(raw.error());
  auto client = api_http_client();
  if (!client) return std::unexpected(client.error());

  commands::OrderedJson body = commands::OrderedJson::object();
  // The message is moved into the body, so `raw` must not be used after this line.
  body["raw"] = std::move(*raw);
  // The request hands the message over: it is noted first, and not sent when the note fails.
  if (before_hand_over) {
    if (auto noted = before_hand_over(); !noted) return std::unexpected(noted.error());
  }
  auto answer =
      (*client)->send(HttpRequest::post_json(std::string(kGmailSendEndpoint), body).bearer(*access_token).once());
  if (!answer) {
    // Either no answer came at all, or one began and could not be read to the end. In the second
    // case the partial status still counts: after a success status the text adds that the message
    // was accepted, so that it is not taken for unsent.
    const HttpFailure& failure = answer.error();
    if (failure.stage == HttpFailure::Stage::no_answer)
      return std::unexpected("Gmail API network error: " + email_request_failure_text(failure));
    std::string text = "Could not read the Gmail API response: " + failure.text;
    if (failure.partial.is_success()) text += accepted_but_unreadable_note(failure.partial.status);
    return std::unexpected(std::move(text));
  }
  if (!answer->is_success()) {
    // This send still fails and is not repeated here. Dropping the token keeps a later send for
    // the same account key from picking it up again.
    if (answer->status == 401) invalidate_cached_api_access_token(ApiTokenProvider::google, account_key);
    return std::unexpected("Gmail API rejected the email (HTTP " + std::to_string(answer->status) +
                           "): " + answer->body_text());
  }
  // From here on the Gmail API has accepted the message: a reply it cannot make sense of does not
  // mean that nothing was sent.
  const std::string accepted = accepted_but_unreadable_note(answer->status);
  auto parsed = commands::parse_json_strict(answer->body);
  if (!parsed)
    return std::unexpected("Gmail API returned an invalid send response: " + parsed.error().text + accepted);
  auto sent = GmailApiSendResponse::from_json(*parsed);
  if (!sent) return std::unexpected("Gmail API returned an invalid send response: " + sent.error() + accepted);
  return commands::GmailSendEmailResult{true, "Email accepted by the Gmail API.", sent->id, sent->thread_id};
}

}  // namespace velmora::mail
