/*
 * Plain value structs that carry the outcome of a command from the code that fills them to the
 * JSON text sent back, by way of to_json. They share no state and need no order of calls. They are
 * aggregates, so a brace initialiser gives its values in declaration order: moving or inserting a
 * field changes what existing initialisers mean, silently where neighbouring types match. Every
 * flag starts false and every plain number at zero, so a record that was never filled in does not
 * report success.
 */
#pragma once
// The records the core answers commands with. Each writes one compact JSON object with its keys
// in a fixed order; an optional field without a value is written as null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/commands/json.h"

namespace velmora::commands {

// ---- Sending and credentials

struct SmtpCommandResult {
  bool success = false;
  std::string message;
  std::optional<std::string> server_response;
  OrderedJson to_json() const;
};

struct CredentialCommandResult {
  bool success = false;
  std::string message;
  bool credential_exists = false;
  OrderedJson to_json() const;
};

// The provider sends share one shape.
struct ProviderSendEmailResult {
  // The provider names below are aliases of this one type, so an overload per provider would not
  // compile, and a field added here appears in the answers of all three.
  bool success = false;
  std::string message;
  std::optional<std::string> provider_message_id;
  std::optional<std::string> server_response;
  OrderedJson to_json() const;
};
using GmailSendEmailResult = ProviderSendEmailResult;
using MicrosoftSendEmailResult = ProviderSendEmailResult;
using ZohoSendEmailResult = ProviderSendEmailResult;

// ---- Mailbox

struct ImapCommandResult {
  bool success = false;
  std::string message;
  std::optional<std::string> mailbox;
  // No count and a count of 0 stay apart: the first is written as null, the second as 0.
  std::optional<std::uint32_t> message_count;
  OrderedJson to_json() const;
};

struct MailboxBounceEvent {
  std::string event_id;
  std::uint32_t mailbox_uid = 0;
  std::string recipient_email;
  std::string bounce_type;
  std::string category;
  std::string diagnostic;
  std::string subject;
  std::optional<std::string> message_id;
  OrderedJson to_json() const;
};

struct MailboxReplyEvent {
  std::string event_id;
  std::uint32_t mailbox_uid = 0;
  std::string sender_email;
  std::string sender_name;
  std::string reply_type;
  std::string subject;
  std::string preview;
  std::optional<std::string> received_at;
  std::optional<std::string> message_id;
  std::optional<std::string> in_reply_to;
  std::optional<std::string> references;
  OrderedJson to_json() const;
};

struct MailboxBounceScanResult {
  bool success = false;
  std::string message;
  std::uint32_t scanned_messages = 0;
  // Held by value, so the result owns its events. An empty list is written as [], not as null.
  std::vector<MailboxBounceEvent> bounce_events;
  OrderedJson to_json() const;
};

struct MailboxReplyScanResult {
  bool success = false;
  std::string message;
  std::uint32_t scanned_messages = 0;
  std::vector<MailboxReplyEvent> reply_events;
  OrderedJson to_json() const;
};

// ---- Sign-in

// Gmail and Microsoft profile checks.
struct ProfileResult {
  bool success = false;
  std::string email;
  std::string name;
  std::string provider_account_id;
  std::string message;
  OrderedJson to_json() const;
};
using GmailProfileResult = ProfileResult;
using MicrosoftProfileResult = ProfileResult;

// The fields of ProfileResult with region and api_base_url put in before message. A positional
// initialiser cannot be carried over: the fifth value is the message there and the region here,
// and both are strings, so the compiler would not object.
struct ZohoProfileResult {
  bool success = false;
  std::string email;
  std::string name;
  std::string provider_account_id;
  std::string region;
  std::string api_base_url;
  std::string message;
  OrderedJson to_json() const;
};

// Google and Microsoft sign-ins.
struct OAuthConnectionResult {
  bool success = false;
  std::string email;
  std::string name;
  std::string provider_account_id;
  std::vector<std::string> scopes;
  std::string connected_at;
  std::string configuration_source;
  std::string message;
  OrderedJson to_json() const;
};
using GoogleOAuthConnectionResult = OAuthConnectionResult;
using MicrosoftOAuthConnectionResult = OAuthConnectionResult;

// Agrees with OAuthConnectionResult up to configuration_source. The eighth value is then the
// region here but the message there.
struct ZohoOAuthConnectionResult {
  bool success = false;
  std::string email;
  std::string name;
  std::string provider_account_id;
  std::vector<std::string> scopes;
  std::string connected_at;
  std::string configuration_source;
  std::string region;
  std::string api_base_url;
  std::string message;
  OrderedJson to_json() const;
};

// The two flags are independent: success with credential_exists false describes a check that
// worked and found nothing. The message comes last here, while CredentialCommandResult has it
// second.
struct OAuthCredentialResult {
  bool success = false;
  bool credential_exists = false;
  std::string message;
  OrderedJson to_json() const;
};
using GoogleOAuthCredentialResult = OAuthCredentialResult;
using MicrosoftOAuthCredentialResult = OAuthCredentialResult;
using ZohoOAuthCredentialResult = OAuthCredentialResult;

struct GoogleOAuthImportResult {
  bool success = false;
  std::string client_id_hint;
  std::string message;
  OrderedJson to_json() const;
};

struct MicrosoftOAuthConfigurationResult {
  bool success = false;
  std::string client_id_hint;
  std::string tenant;
  std::string message;
  OrderedJson to_json() const;
};

struct ZohoOAuthConfigurationResult {
  bool success = false;
  std::string client_id_hint;
  std::string region;
  std::string accounts_base_url;
  std::string mail_api_base_url;
  std::string message;
  OrderedJson to_json() const;
};

// The struct does not tie the three flags together; whoever fills it in must keep configured in
// step with the other two.
struct GoogleOAuthConfiguration {
  bool configured = false;
  bool built_in_configured = false;
  bool custom_configured = false;
  std::optional<std::string> custom_client_id_hint;
  std::string message;
  OrderedJson to_json() const;
};

struct MicrosoftOAuthConfiguration {
  bool configured = false;
  bool built_in_configured = false;
  bool custom_configured = false;
  std::optional<std::string> custom_client_id_hint;
  std::string tenant;
  std::string message;
  OrderedJson to_json() const;
};

struct ZohoOAuthConfiguration {
  bool configured = false;
  bool built_in_configured = false;
  bool custom_configured = false;
  std::optional<std::string> custom_client_id_hint;
  std::string region;
  std::string accounts_base_url;
  std::string mail_api_base_url;
  std::string message;
  OrderedJson to_json() const;
};

// ---- Other results

struct ReleaseHttpResponse {
  std::uint16_t status = 0;
  // Carried as text even when it is JSON itself, so its quotes are escaped in the answer and the
  // reader parses it a second time.
  std::string body;
  OrderedJson to_json() const;
};

struct PickedEmailAttachment {
  std::string id;
  std::string name;
  std::string path;
  // 64 bits wide, because a file of 5000000000 bytes would not fit in 32.
  std::uint64_t size = 0;
  std::string content_type;
  OrderedJson to_json() const;
};

}  // namespace velmora::commands
