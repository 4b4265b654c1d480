/*
 * Builds the callback that a transport runs just before it hands a message over, and decodes the
 * note which that callback writes.
 */
#include "core/mail/hand_over.h"

#include "core/commands/decode.h"

namespace velmora::mail {

std::expected<HandOverNote, std::string> HandOverNote::from_json(const commands::Json& value) {
  HandOverNote out;
  commands::FieldReader reader(value, "HandOverNote");
  reader.required("campaignId", out.campaign_id)
      .required("run", out.run)
      .required("recordId", out.record_id)
      .required("recipientEmail", out.recipient_email)
      .required("attempt", out.attempt);
  return reader.finish(std::move(out));
}

BeforeHandOver hand_over_hook(const HandOverLog& log, const std::optional<HandOverNote>& note,
                              std::optional<std::string>& refusal) {
  // An empty function is returned, which send_google_oauth_email tests for and skips.
  if (!log || !note) return {};
  // All three are captured by reference, so they must outlive the returned hook.
  return [&log, &note, &refusal]() -> std::expected<void, std::string> {
    auto written = log(*note);
    if (!written && !refusal) refusal = written.error();
    return written;
  };
}

std::string hand_over_refused_text(const std::string& reason) {
  return "Velmora did not send this message because it could not note the hand-over first: " + reason;
}

}  // namespace velmora::mail
