/*
 * Wraps PCRE2 so that a pattern is compiled once and then searched in any number of UTF-8 texts.
 * Both public searches go through find_from, which allocates its own match data for each call and
 * so leaves the compiled code unchanged. The matches handed out are views into the subject, so the
 * subject's bytes must outlive them.
 */
#include "core/mailbox/mail_pattern.h"

// Must stand before the include: it makes the generic names mean the 8-bit library, so that
// pcre2_code is the pcre2_real_code_8 declared in the header.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace velmora::mailbox {

namespace {

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

}  // namespace

void MailPattern::Free::operator()(pcre2_real_code_8* code) const { pcre2_code_free(code); }

std::optional<MailPattern> MailPattern::compile(std::string_view pattern) {
  std::unique_ptr<pcre2_compile_context, CompileContextFree> context(pcre2_compile_context_create(nullptr));
  if (!context) return std::nullopt;
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &error, &offset, context.get());
  if (!code) return std::nullopt;
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // matching falls back to the interpreter without it
  MailPattern result;
  result.code_ = std::shared_ptr<pcre2_real_code_8>(code, Free{});
  return result;
}

std::optional<PatternMatch> MailPattern::find(std::string_view subject) const { return find_from(subject, 0, false); }

void MailPattern::for_each_match(std::string_view subject,
                                 const std::function<bool(const PatternMatch&)>& visit) const {
  std::size_t start = 0;
  bool checked = false;  // PCRE2 checks the UTF-8 of the subject on the first call only
  while (start <= subject.size()) {
    auto match = find_from(subject, start, checked);
    if (!match) return;
    checked = true;
    if (!visit(*match)) return;
    std::size_t next = static_cast<std::size_t>(match->whole.data() - subject.data()) + match->whole.size();
    if (match->whole.empty()) {
      // An empty match would be found again at the same place, so the search moves on by one whole
      // character. In "é" (C3 A9) an empty match at 0 gives 1, then the loop skips A9 and gives 2.
      // At the end of the subject, next becomes size + 1 and the search ends.
      ++next;
      while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80) ++next;
    }
    start = next;
  }
}

std::optional<PatternMatch> MailPattern::find_from(std::string_view subject, std::size_t start, bool checked) const {
  if (start > subject.size()) return std::nullopt;
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  if (!data) return std::nullopt;
  const int matched = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                                  checked ? PCRE2_NO_UTF_CHECK : 0, data.get(), nullptr);
  if (matched <= 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  PatternMatch match;
  match.whole = subject.substr(ovector[0], ovector[1] - ovector[0]);
  // The result is one more than the highest group that took part, so group 1 may still be unset:
  // "(a)|(b)" on "b" returns 3 with ovector[2] unset.
  if (matched >= 2 && ovector[2] != PCRE2_UNSET) match.group1 = subject.substr(ovector[2], ovector[3] - ovector[2]);
  return match;
}

const MailPattern* email_address_pattern() {
  static const std::optional<MailPattern> pattern =
      MailPattern::compile("(?i)\\b[A-Z0-9._%+\\-]+@[A-Z0-9.\\-]+\\.[A-Z]{2,}\\b");
  return pattern ? &*pattern : nullptr;
}

}  // namespace velmora::mailbox
