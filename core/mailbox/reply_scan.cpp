#include "core/mailbox/reply_scan.h"

#include "core/mailbox/bounce_rules.h"
#include "core/mailbox/machine_mail.h"
#include "core/mailbox/mail_text.h"
#include "core/mailbox/parsed_message.h"
#include "core/mailbox/remembered_scan.h"
#include "core/mailbox/scan_memory.h"
#include "core/mailbox/reply_rules.h"
#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {

using velmora::commands::MailboxReplyEvent;
using velmora::commands::MailboxReplyScanResult;

ScanMemory<MailboxReplyEvent>& reply_scan_memory() {
  static auto* memory = new ScanMemory<MailboxReplyEvent>();
  return *memory;
}

std::optional<MailboxReplyEvent> read_reply_event(std::uint32_t uid, std::string_view raw_message,
                                                  std::string_view own) {
  const auto message = ParsedMessage::parse(raw_message);
  if (!message) return std::nullopt;
  const std::string from = message->header("From").value_or("");
  const std::string subject = message->header("Subject").value_or("");

  // Neither an abuse complaint (a feedback report) nor a delivery-status report is a reply. The
  // bounce test leaves quoted lines out, as the bounce scan does, so that a reply quoting a
  // bounce's words stays a reply.
  const std::optional<std::string> report_type = message->report_type();
  if (report_type == "feedback-report" || report_type == "delivery-status") return std::nullopt;
  // Every test here only skips the message, so the order is free: the From header's tests come
  // before the text is decoded.
  auto sender = extract_email_address(from);
  if (!sender) return std::nullopt;
  if (*sender == own || sender->find("mailer-daemon") != std::string::npos ||
      sender->find("postmaster") != std::string::npos)
    return std::nullopt;
  // What the bounce scan takes for a bounce, and any abuse complaint, is no reply.
  const MachineMailVerdict machine = read_machine_mail(*message, subject);
  if (machine.abuse_complaint || machine.bounced_recipient) return std::nullopt;
  MailTexts texts = collect_mail_texts(*message);
  if (is_probable_bounce(from, subject, texts.unquoted)) return std::nullopt;

  const std::string text = std::move(texts.whole);
  const std::optional<std::string> message_id = message->header("Message-ID");
  AutoReplyHeaders headers{message->header("Auto-Submitted").value_or(""), message->header("Precedence").value_or(""),
                           message->header("X-Auto-Response-Suppress").value_or("")};

  MailboxReplyEvent event;
  event.event_id = message_id && !trim_white_space(*message_id).empty()
                       ? *message_id
                       : std::string(own) + ":" + std::to_string(uid) + ":" + *sender;
  event.mailbox_uid = uid;
  event.sender_name = extract_sender_name(from, *sender);
  event.sender_email = std::move(*sender);
  // Any other report (a read receipt), mail sent with the null return path and mail from an
  // address no one answers from (a no-reply address) are automatic.
  const bool automatic = report_type || message->has_null_return_path() || is_no_reply_address(event.sender_email) ||
                         is_auto_reply(headers, subject, text);
  event.reply_type = automatic ? "auto-reply" : "human";
  event.subject = subject;
  event.preview = create_reply_preview(text);
  event.received_at = message->header("Date");
  event.message_id = message_id;
  event.in_reply_to = message->header("In-Reply-To");
  event.references = message->header("References");
  return event;
}

std::expected<MailboxReplyScanResult, std::string> run_reply_scan(const ImapConfiguration& configuration,
                                                                  std::string_view password, std::uint32_t count) {
  const std::string own = own_address(configuration);
  MailboxReplyScanResult result;
  auto scan = scan_with_memory(reply_scan_memory(), configuration, password, count,
                               [&](std::uint32_t uid, std::string_view raw_message) {
                                 return read_reply_event(uid, raw_message, own);
                               });
  if (!scan) return std::unexpected(scan.error());
  result.scanned_messages = scan->scanned_messages;
  result.reply_events = std::move(scan->events);
  result.success = true;
  if (scan->state == InboxState::empty) {
    result.message = "Reply scan completed. INBOX is empty.";
    return result;
  }
  result.message = "Reply scan completed. " + std::to_string(result.scanned_messages) +
                   " recent messages were inspected and " + std::to_string(result.reply_events.size()) +
                   " reply events were identified.";
  return result;
}

}  // namespace velmora::mailbox
