#pragma once
// A regular expression of the mailbox scans, on PCRE2 with UTF, UCP (so \s and \b know Unicode)
// and CASELESS, and with the line feed as the only newline (so "." matches anything but LF).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

struct pcre2_real_code_8;

namespace velmora::mailbox {

struct PatternMatch {
  std::string_view whole;
  std::optional<std::string_view> group1;
};

class MailPattern {
 public:
  // Nothing when the pattern does not compile.
  static std::optional<MailPattern> compile(std::string_view pattern);

  // The leftmost match in `subject`. A subject that is not valid UTF-8 never matches.
  std::optional<PatternMatch> find(std::string_view subject) const;

  // Every match from left to right, until `visit` answers false.
  void for_each_match(std::string_view subject, const std::function<bool(const PatternMatch&)>& visit) const;

 private:
  std::optional<PatternMatch> find_from(std::string_view subject, std::size_t start, bool checked) const;

  struct Free {
    void operator()(pcre2_real_code_8* code) const;
  };
  std::shared_ptr<pcre2_real_code_8> code_;
};

// "(?i)\b[A-Z0-9._%+\-]+@[A-Z0-9.\-]+\.[A-Z]{2,}\b", compiled once and shared read-only; null
// if it could not be compiled.
const MailPattern* email_address_pattern();

}  // namespace velmora::mailbox
