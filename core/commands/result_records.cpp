/*
 * Turns each command's result record into a JSON object with fixed keys in a fixed order. Every
 * to_json starts a temporary RecordWriter, chains one call per key and ends with done, which hands
 * the object over. The records are only read, so converting one again gives the same JSON as long
 * as its members are unchanged. Renaming or moving a key here changes the output, whatever the C++
 * member is called.
 */
#include "core/commands/result_records.h"

#include <utility>

namespace velmora::commands {

namespace {

// Builds one object key by key, so that the written order is the order of the calls.
class RecordWriter {
 public:
  // Returns the writer itself so that calls can be chained. Keys must differ within a record: the
  // ordered object keeps the first value of a repeated key and ignores the later one.
  RecordWriter& field(const char* key, OrderedJson value) {
    object_.push_back({key, std::move(value)});
    return *this;
  }
  // An optional field is always written; without a value it is null.
  template <class T>
  RecordWriter& field(const char* key, const std::optional<T>& value) {
    // Both branches are made OrderedJson explicitly, so they share a type and the call goes to the
    // plain overload above instead of back to this template.
    return field(key, value ? OrderedJson(*value) : OrderedJson(nullptr));
  }
  // A list is always an array, empty or not.
  template <class T>
  RecordWriter& list(const char* key, const std::vector<T>& values) {
    // Made an array explicitly, since a default value would stay null when there is nothing to
    // push.
    OrderedJson array = OrderedJson::array();
    for (const auto& value : values) {
      // Elements with their own to_json become nested objects that keep their key order; others
      // are converted by the library. The choice is made at compile time, so an element type
      // without to_json still compiles.
      if constexpr (requires { value.to_json(); })
        array.push_back(value.to_json());
      else
        array.push_back(value);
    }
    return field(key, std::move(array));
  }
  // Moves the object out, so it must be the last call on a writer. It returns by value because the
  // writer in each to_json is a temporary that is gone after the return statement.
  OrderedJson done() { return std::move(object_); }

 private:
  // Must start as an object: on a null value, push_back would build an array and store each key
  // and value as a two-element array.
  OrderedJson object_ = OrderedJson::object();
};

}  // namespace

OrderedJson SmtpCommandResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("message", message)
      .field("serverResponse", server_response)
      .done();
}

// Here message comes before credentialExists; OAuthCredentialResult writes the same three keys
// with those two swapped.
OrderedJson CredentialCommandResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("message", message)
      .field("credentialExists", credential_exists)
      .done();
}

// The SMTP result's keys, with providerMessageId placed before serverResponse.
OrderedJson ProviderSendEmailResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("message", message)
      .field("providerMessageId", provider_message_id)
      .field("serverResponse", server_response)
      .done();
}

OrderedJson ImapCommandResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("message", message)
      .field("mailbox", mailbox)
      .field("messageCount", message_count)
      .done();
}

// Describes a single event, so it has no success or message key; the scan result carries those.
OrderedJson MailboxBounceEvent::to_json() const {
  return RecordWriter()
      .field("eventId", event_id)
      .field("mailboxUid", mailbox_uid)
      .field("recipientEmail", recipient_email)
      .field("bounceType", bounce_type)
      .field("category", category)
      .field("diagnostic", diagnostic)
      .field("subject", subject)
      .field("messageId", message_id)
      .done();
}

// references goes through field and not list, so its JSON shape follows from the member's own
// type.
OrderedJson MailboxReplyEvent::to_json() const {
  return RecordWriter()
      .field("eventId", event_id)
      .field("mailboxUid", mailbox_uid)
      .field("senderEmail", sender_email)
      .field("senderName", sender_name)
      .field("replyType", reply_type)
      .field("subject", subject)
      .field("preview", preview)
      .field("receivedAt", received_at)
      .field("messageId", message_id)
      .field("inReplyTo", in_reply_to)
      .field("references", references)
      .done();
}

// A scan without bounces still has bounceEvents, as [], so a reader can loop over it without
// testing for null.
OrderedJson MailboxBounceScanResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("message", message)
      .field("scannedMessages", scanned_messages)
      .list("bounceEvents", bounce_events)
      .done();
}

// Same layout as the bounce scan, except that the list is under replyEvents.
OrderedJson MailboxReplyScanResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("message", message)
      .field("scannedMessages", scanned_messages)
      .list("replyEvents", reply_events)
      .done();
}

OrderedJson ProfileResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("email", email)
      .field("name", name)
      .field("providerAccountId", provider_account_id)
      .field("message", message)
      .done();
}

// Repeats ProfileResult's keys in the same order but puts region and apiBaseUrl before message, so
// message stays last.
OrderedJson ZohoProfileResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("email", email)
      .field("name", name)
      .field("providerAccountId", provider_account_id)
      .field("region", region)
      .field("apiBaseUrl", api_base_url)
      .field("message", message)
      .done();
}

// scopes goes through list, so a connection with no scopes gives [] and not null.
OrderedJson OAuthConnectionResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("email", email)
      .field("name", name)
      .field("providerAccountId", provider_account_id)
      .list("scopes", scopes)
      .field("connectedAt", connected_at)
      .field("configurationSource", configuration_source)
      .field("message", message)
      .done();
}

// The keys of OAuthConnectionResult with region and apiBaseUrl added before message. The two lists
// are written out separately, so a key added to one must be added to the other by hand.
OrderedJson ZohoOAuthConnectionResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("email", email)
      .field("name", name)
      .field("providerAccountId", provider_account_id)
      .list("scopes", scopes)
      .field("connectedAt", connected_at)
      .field("configurationSource", configuration_source)
      .field("region", region)
      .field("apiBaseUrl", api_base_url)
      .field("message", message)
      .done();
}

OrderedJson OAuthCredentialResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("credentialExists", credential_exists)
      .field("message", message)
      .done();
}

OrderedJson GoogleOAuthImportResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("clientIdHint", client_id_hint)
      .field("message", message)
      .done();
}

// Differs from the Google import result only by tenant, written between clientIdHint and message.
OrderedJson MicrosoftOAuthConfigurationResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("clientIdHint", client_id_hint)
      .field("tenant", tenant)
      .field("message", message)
      .done();
}

OrderedJson ZohoOAuthConfigurationResult::to_json() const {
  return RecordWriter()
      .field("success", success)
      .field("clientIdHint", client_id_hint)
      .field("region", region)
      .field("accountsBaseUrl", accounts_base_url)
      .field("mailApiBaseUrl", mail_api_base_url)
      .field("message", message)
      .done();
}

// Describes a state and not the outcome of an action, so it opens with configured and has no
// success key. The three flags are written as stored; configured is not worked out from the other
// two here.
OrderedJson GoogleOAuthConfiguration::to_json() const {
  return RecordWriter()
      .field("configured", configured)
      .field("builtInConfigured", built_in_configured)
      .field("customConfigured", custom_configured)
      .field("customClientIdHint", custom_client_id_hint)
      .field("message", message)
      .done();
}

OrderedJson MicrosoftOAuthConfiguration::to_json() const {
  return RecordWriter()
      .field("configured", configured)
      .field("builtInConfigured", built_in_configured)
      .field("customConfigured", custom_configured)
      .field("customClientIdHint", custom_client_id_hint)
      .field("tenant", tenant)
      .field("message", message)
      .done();
}

// The first four keys match the Google and Microsoft configurations, so a reader can treat that
// part alike for all three; the region and the two base URLs follow.
OrderedJson ZohoOAuthConfiguration::to_json() const {
  return RecordWriter()
      .field("configured", configured)
      .field("builtInConfigured", built_in_configured)
      .field("customConfigured", custom_configured)
      .field("customClientIdHint", custom_client_id_hint)
      .field("region", region)
      .field("accountsBaseUrl", accounts_base_url)
      .field("mailApiBaseUrl", mail_api_base_url)
      .field("message", message)
      .done();
}

// Both values are passed on as held: the status is not judged, and the body is not parsed even if
// it contains JSON text.
OrderedJson ReleaseHttpResponse::to_json() const {
  return RecordWriter().field("status", status).field("body", body).done();
}

// Only reports what the record holds; the file at path is not opened, so size and contentType are
// as current as the record.
OrderedJson PickedEmailAttachment::to_json() const {
  return RecordWriter()
      .field("id", id)
      .field("name", name)
      .field("path", path)
      .field("size", size)
      .field("contentType", content_type)
      .done();
}

}  // namespace velmora::commands
