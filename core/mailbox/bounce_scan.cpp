#include "core/mailbox/bounce_scan.h"

#include "core/mailbox/bounce_rules.h"
#include "core/mailbox/delivery_status.h"
#include "core/mailbox/machine_mail.h"
#include "core/mailbox/mail_text.h"
#include "core/mailbox/parsed_message.h"
#include "core/mailbox/remembered_scan.h"
#include "core/mailbox/scan_memory.h"
#include "core/mailbox/unicode_text.h"


namespace velmora::mailbox {

using velmora::commands::MailboxBounceEvent;
using velmora::commands::MailboxBounceScanResult;

ScanMemory<MailboxBounceEvent>& bounce_scan_memory() {
  static auto* memory = new ScanMemory<MailboxBounceEvent>();
  return *memory;
}

std::optional<MailboxBounceEvent> read_bounce_event(std::uint32_t uid, std::string_view raw_message,
                                                    std::string_view own) {
  const auto message = ParsedMessage::parse(raw_message);
  if (!message) return std::nullopt;
  const std::string from = message->header("From").value_or("");
  const std::string subject = message->header("Subject").value_or("");
  const std::optional<std::string> message_id = message->header("Message-ID");

  // An abuse complaint (a feedback report) is no bounce, whatever it quotes. A delivery-status
  // report is one, whatever its subject and sender. Other machine-made mail names its recipient in
  // its own way (a JSON notification, a line beside the returned original), and a complaint in
  // any other layout is no bounce either. Otherwise the words decide; a person's reply that quotes
  // a bounce's words is no bounce: the quoted lines are left out of this test (and only of this
  // test).
  const std::optional<std::string> report_type = message->report_type();
  if (report_type == "feedback-report") return std::nullopt;
  std::optional<std::string> recipient;
  if (report_type != "delivery-status") {
    MachineMailVerdict machine = read_machine_mail(*message, subject);
    if (machine.abuse_complaint) return std::nullopt;
    recipient = std::move(machine.bounced_recipient);
    if (!recipient && !is_probable_bounce(from, subject, collect_unquoted_mail_text(*message))) return std::nullopt;
  }
  const std::string text = collect_mail_text(*message);

  if (!recipient) {
    // The report's own fields name the recipient before any reading of the text does.
    ReportedFailure reported = reported_failure(collect_delivery_status_parts(*message));
    // A report of success, or a delay notice: the mail is still being tried.
    if (reported.names_recipients && !reported.recipient) return std::nullopt;
    recipient = reported.recipient ? std::move(reported.recipient) : extract_failed_recipient(text, own);
  }
  if (!recipient) return std::nullopt;

  BounceClassification classification = classify_bounce(text);
  MailboxBounceEvent event;
  event.event_id = message_id && !trim_white_space(*message_id).empty()
                       ? *message_id
                       : std::string(own) + ":" + std::to_string(uid) + ":" + *recipient;
  event.mailbox_uid = uid;
  event.recipient_email = std::move(*recipient);
  event.bounce_type = std::move(classification.bounce_type);
  event.category = std::move(classification.category);
  event.diagnostic = create_diagnostic(text);
  event.subject = subject;
  event.message_id = message_id;
  return event;
}

std::expected<MailboxBounceScanResult, std::string> run_bounce_scan(const ImapConfiguration& configuration,
                                                                    std::string_view password, std::uint32_t count) {
  const std::string own = own_address(configuration);
  MailboxBounceScanResult result;
  auto scan = scan_with_memory(bounce_scan_memory(), configuration, password, count,
                               [&](std::uint32_t uid, std::string_view raw_message) {
                                 return read_bounce_event(uid, raw_message, own);
                               });
  if (!scan) return std::unexpected(scan.error());
  result.scanned_messages = scan->scanned_messages;
  result.bounce_events = std::move(scan->events);
  result.success = true;
  if (scan->state == InboxState::empty) {
    result.message = "Mailbox scan completed. INBOX is empty.";
    return result;
  }
  result.message = "Mailbox scan completed. " + std::to_string(result.scanned_messages) +
                   " recent messages were inspected and " + std::to_string(result.bounce_events.size()) +
                   " bounce events were identified.";
  return result;
}

}  // namespace velmora::mailbox
