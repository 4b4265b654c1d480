/*
 * Sorts machine-made mail into abuse complaints, bounces with a named recipient, and neither.
 * read_machine_mail looks for a feedback report, then at the JSON parts, then at the message's own
 * text, and returns at the first that decides, so a verdict holds a complaint or a recipient but
 * not both. The JSON helpers answer with nothing for input that is no notification, which lets the
 * search go on.
 */
#include "core/mailbox/machine_mail.h"

#include <nlohmann/json.hpp>

#include <array>

#include "core/mailbox/bounce_rules.h"
#include "core/mailbox/mail_pattern.h"
#include "core/mailbox/mail_text.h"
#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {

namespace {

// Words of an abuse complaint, in the subject or the complaint's own text (lower-cased).
constexpr std::array<std::string_view, 6> complaint_phrases = {
    "complaint", "abuse report", "reported as spam", "marked as spam", "feedback loop", "unsolicited",
};

std::optional<std::string> first_address(std::string_view value) {
  const MailPattern* pattern = email_address_pattern();
  if (!pattern) return std::nullopt;
  const auto match = pattern->find(value);
  if (!match) return std::nullopt;
  return lower_case(trim_white_space(match->whole));
}

// Nothing means the object is no notification; a result without a recipient means it is one but
// names no usable address. Fields of the wrong type count as absent.
std::optional<JsonNotification> notification_of(const nlohmann::json& object) {
  const auto type = object.find("notificationType");
  if (type == object.end() || !type->is_string()) return std::nullopt;
  JsonNotification out;
  out.type = type->get<std::string>();
  const auto bounce = object.find("bounce");
  if (bounce == object.end() || !bounce->is_object()) return out;
  const auto recipients = bounce->find("bouncedRecipients");
  if (recipients == bounce->end() || !recipients->is_array()) return out;
  for (const auto& recipient : *recipients) {
    if (!recipient.is_object()) continue;
    const auto address = recipient.find("emailAddress");
    if (address == recipient.end() || !address->is_string()) continue;
    if (auto found = first_address(address->get_ref<const std::string&>())) {
      out.bounced_recipient = std::move(found);
      break;
    }
  }
  return out;
}

std::optional<nlohmann::json> json_object(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty() || text.front() != '{') return std::nullopt;
  // With exceptions off, broken JSON comes back as a discarded value, which the next test turns
  // into nothing.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

bool is_no_reply_address(std::string_view address) {
  const std::string lowered = lower_case(trim_white_space(address));
  if (lowered.find("mailer-daemon") != std::string::npos || lowered.find("postmaster") != std::string::npos)
    return true;
  const std::size_t at = lowered.find('@');
  // Dropping the separators lets one search cover the different spellings: do-not-reply becomes
  // donotreply. Without an @, substr takes the whole text.
  std::string local;
  for (char c : std::string_view(lowered).substr(0, at))
    if (c != '-' && c != '_' && c != '.') local.push_back(c);
  return local.find("noreply") != std::string::npos || local.find("donotreply") != std::string::npos;
}

std::optional<JsonNotification> read_json_notification(std::string_view body) {
  auto object = json_object(body);
  if (!object) return std::nullopt;
  if (auto notification = notification_of(*object)) return notification;
  // A notification forwarded inside an envelope, as the text of its "Message" field.
  const auto inner = object->find("Message");
  if (inner == object->end() || !inner->is_string()) return std::nullopt;
  auto message = json_object(inner->get_ref<const std::string&>());
  if (!message) return std::nullopt;
  // Only one envelope is opened: a "Message" inside this object is not followed.
  return notification_of(*message);
}

MachineMailVerdict read_machine_mail(const ParsedMessage& message, std::string_view subject) {
  MachineMailVerdict verdict;
  const OwnParts parts = collect_own_parts(message);
  if (parts.has_feedback_report || message.report_type() == "feedback-report") {
    verdict.abuse_complaint = true;
    return verdict;
  }

  for (const std::string& text : parts.json_texts) {
    const auto notification = read_json_notification(text);
    if (!notification) continue;
    if (notification->type == "Complaint") {
      verdict.abuse_complaint = true;
      return verdict;
    }
    // A bounce without a recipient does not decide; later parts and the text below still can.
    if (notification->type == "Bounce" && notification->bounced_recipient) {
      verdict.bounced_recipient = notification->bounced_recipient;
      return verdict;
    }
  }

  // Words alone are not enough, since a person may write them too; they count only beside a
  // returned original.
  if (!parts.returns_original) return verdict;
  // The message's own words, without what it quotes and without the original it returns.
  const std::string own_text = collect_own_unquoted_text(message);
  // Complaints go first, so one that also names a failed recipient is not taken for a bounce.
  if (lowered_contains_any(subject, complaint_phrases) || lowered_contains_any(own_text, complaint_phrases)) {
    verdict.abuse_complaint = true;
    return verdict;
  }
  verdict.bounced_recipient = named_failed_recipient(own_text);
  return verdict;
}

}  // namespace velmora::mailbox
