#pragma once
// Mail that machines make in layouts other than the delivery-status report: a cloud mail
// service's JSON notification, a failure notice that returns the original message beside a text
// naming the recipient, and abuse complaints in whatever layout. Both scans read a message's
// verdict: the bounce scan takes its bounces, the reply scan leaves all of them out.

#include <optional>
#include <string>
#include <string_view>

#include "core/mailbox/parsed_message.h"

namespace velmora::mailbox {

// True for the addresses of mail no person answers from: a local part that reads "no-reply"
// (however written: "noreply", "no_reply", "do-not-reply", "notifications-noreply", …), or an
// address that holds "mailer-daemon" or "postmaster".
bool is_no_reply_address(std::string_view address);

struct MachineMailVerdict {
  // An abuse complaint (a feedback report, a complaint notification, or a complaint that returns
  // the message complained of): neither a bounce nor a reply.
  bool abuse_complaint = false;
  // The recipient a bounce notification names, lower-cased: the first of a JSON notification's
  // bounced recipients, or the recipient named by the text of a message that returns the
  // original (outside the original itself).
  std::optional<std::string> bounced_recipient;
};

MachineMailVerdict read_machine_mail(const ParsedMessage& message, std::string_view subject);

// Helpers of the above, exposed for tests.

// A JSON notification's type ("Bounce", "Complaint", "Delivery", …) and its first bounced
// recipient (bounce.bouncedRecipients[].emailAddress), from a body that is a JSON object, or an
// envelope object whose "Message" text is one.
struct JsonNotification {
  std::string type;
  std::optional<std::string> bounced_recipient;  // lower-cased
};
std::optional<JsonNotification> read_json_notification(std::string_view body);

}  // namespace velmora::mailbox
