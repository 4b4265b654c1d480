/*
 * Decides by wording whether a mail is a delivery failure, who it failed for and what kind of
 * failure it was. The functions are independent and keep no state apart from two tables built on
 * first use, so a caller can use them in any order. Recipient search runs in two stages: fixed
 * report and phrase patterns first, then any address in the text that passes a filter. Both the
 * patterns and the classification rows are ranked lists in which the first hit wins, so moving an
 * entry changes results.
 */
#include "core/mailbox/bounce_rules.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <vector>

#include "core/mailbox/mail_pattern.h"
#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {

namespace {

// In the order they are tried; each captures the address in its first group.
constexpr std::array<std::string_view, 5> recipient_patterns = {
    "(?i)Final-Recipient:\\s*rfc822;\\s*([A-Z0-9._%+\\-]+@[A-Z0-9.\\-]+\\.[A-Z]{2,})",
    "(?i)Original-Recipient:\\s*rfc822;\\s*([A-Z0-9._%+\\-]+@[A-Z0-9.\\-]+\\.[A-Z]{2,})",
    "(?i)(?:wasn['\xE2\x80\x99]t|was not|couldn['\xE2\x80\x99]t|could not)\\s+be\\s+delivered\\s+to(?::\\s*|\\s+)<?"
    "([A-Z0-9._%+\\-]+@[A-Z0-9.\\-]+\\.[A-Z]{2,})>?",
    "(?i)delivery\\s+to\\s+the\\s+following\\s+recipient(?:s)?\\s+failed.*?([A-Z0-9._%+\\-]+@[A-Z0-9.\\-]+\\.[A-Z]{2,})",
    "(?i)The\\s+email\\s+account\\s+that\\s+you\\s+tried\\s+to\\s+reach\\s+does\\s+not\\s+exist.*?"
    "([A-Z0-9._%+\\-]+@[A-Z0-9.\\-]+\\.[A-Z]{2,})",
};

// Searched for in lower-cased text, so an entry with a capital letter would never match. Entries
// must also stay free of line feeds, which is_probable_bounce relies on.
constexpr std::array<std::string_view, 10> bounce_phrases = {
    "mailer-daemon",      "mail delivery subsystem", "delivery status notification", "undelivered mail",
    "mail delivery failed", "address not found",     "delivery incomplete",          "returned mail",
    "failure notice",     "postmaster",
};

// Google's own domain, its consumer mail domain and that domain's older long form.
constexpr std::array<std::string_view, 3> google_mail_domains = {"@google.com", "@gmail.com", "@googlemail.com"};

// One rank of the classification. The initializer_list only refers to its phrases and does not own
// them, so copying a row does not copy the phrases.
struct ClassificationRow {
  std::initializer_list<std::string_view> phrases;
  const char* bounce_type;
  const char* category;
};

// Rows run from the first choice to the last. "552 Mailbox full, also 5.7.1 blocked" fits both the
// mailbox-full and the policy row and becomes mailbox-full, because that row comes first. Phrases
// are lower case and match anywhere in the text; "4.4." and "5.7." end in a dot to cover a whole
// family of codes, such as 4.4.7.
const std::array<ClassificationRow, 5>& classification_table() {
  // Built in place in a static, which keeps the phrase arrays behind the rows alive as long as the
  // table.
  static const std::array<ClassificationRow, 5> table = {{
      {{"domain not found", "domain couldn't be found", "domain could not be found", "no such domain",
        "host not found", "nxdomain"},
       "hard",
       "domain-not-found"},
      {{"user unknown", "address not found", "mailbox unavailable", "recipient address rejected", "does not exist",
        "5.1.1"},
       "hard",
       "recipient-not-found"},
      {{"mailbox full", "quota exceeded", "over quota", "4.2.2"}, "soft", "mailbox-full"},
      {{"temporarily", "try again later", "greylist", "4.7.1", "4.4.", "421", "450", "451", "452"},
       "soft",
       "temporary-failure"},
      {{"spam", "policy", "blocked", "5.7."}, "hard", "policy-rejection"},
  }};
  return table;
}

// Compiled on first use and shared read-only by every scan; a pattern that does not compile stays
// empty and is skipped.
const std::vector<std::optional<MailPattern>>& compiled_recipient_patterns() {
  static const std::vector<std::optional<MailPattern>> patterns = [] {
    std::vector<std::optional<MailPattern>> out;
    for (std::string_view source : recipient_patterns) out.push_back(MailPattern::compile(source));
    return out;
  }();
  return patterns;
}

bool is_trimmed_char(char c) { return c == '<' || c == '>' || c == ',' || c == ';' || c == '.'; }

std::string clean_address(std::string_view captured) {
  std::string_view address = trim_white_space(captured);
  while (!address.empty() && is_trimmed_char(address.front())) address.remove_prefix(1);
  while (!address.empty() && is_trimmed_char(address.back())) address.remove_suffix(1);
  return lower_case(address);
}

// The size test must come first: without it the unsigned subtraction would wrap for a text shorter
// than the suffix.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool is_probable_bounce(std::string_view from, std::string_view subject, std::string_view text) {
  // The phrases hold no line feed, so none can reach across the line feeds that join From,
  // Subject and the text: each is searched on its own, without a joined copy.
  if (lowered_contains_any(from, bounce_phrases) || lowered_contains_any(subject, bounce_phrases) ||
      lowered_contains_any(text, bounce_phrases))
    return true;
  // Counts only at the start of the subject: "Undeliverable: Offer" passes, while "Re:
  // Undeliverable" does not pass by this test.
  return lower_case(trim_white_space(subject)).starts_with("undeliverable");
}

// The rank of the pattern decides, not the position in the text: a Final-Recipient line wins over
// an Original-Recipient line that stands above it.
std::optional<std::string> named_failed_recipient(std::string_view text) {
  for (const auto& pattern : compiled_recipient_patterns()) {
    if (!pattern) continue;
    if (const auto match = pattern->find(text); match && match->group1) return clean_address(*match->group1);
  }
  return std::nullopt;
}

std::optional<std::string> extract_failed_recipient(std::string_view text, std::string_view username) {
  // Returned without the filter below, so a named address may be the mailbox's own or a Google
  // one.
  if (auto named = named_failed_recipient(text)) return named;

  const std::string own = lower_case(trim_white_space(username));
  const MailPattern* pattern = email_address_pattern();
  if (!pattern) return std::nullopt;
  std::optional<std::string> found;
  pattern->for_each_match(text, [&](const PatternMatch& match) {
    // Returning true moves on to the next address and false ends the search. The candidate is
    // lower-cased first because the own address and the domains are compared in lower case.
    std::string candidate = lower_case(match.whole);
    if (candidate == own || candidate.find("mailer-daemon") != std::string::npos ||
        candidate.find("postmaster") != std::string::npos)
      return true;
    for (std::string_view domain : google_mail_domains)
      if (ends_with(candidate, domain)) return true;
    found = std::move(candidate);
    return false;
  });
  return found;
}

BounceClassification classify_bounce(std::string_view text) {
  // An ASCII text is searched in place; any other is lower-cased once for all the tables.
  const bool ascii = is_ascii(text);
  // Stays empty for ASCII text, so it must not be read on that branch.
  const std::string lowered = ascii ? std::string() : lower_case(text);
  for (const auto& row : classification_table()) {
    const std::span<const std::string_view> phrases(row.phrases.begin(), row.phrases.size());
    const bool found = ascii ? lowered_contains_any(text, phrases)
                             : std::ranges::any_of(phrases, [&](std::string_view phrase) {
                                 return lowered.find(phrase) != std::string::npos;
                               });
    if (found) return {row.bounce_type, row.category};
  }
  // Text without a known phrase, including empty text, counts as a permanent failure.
  return {"hard", "unknown-permanent"};
}

std::string create_diagnostic(std::string_view text) {
  std::string joined;
  for (std::string_view line : split_lines(text)) {
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) continue;
    // The space goes in only before a second or later line, so the result has none at either end.
    if (!joined.empty()) joined.push_back(' ');
    joined.append(trimmed);
  }
  return cut_code_points(joined, 500);
}

}  // namespace velmora::mailbox
