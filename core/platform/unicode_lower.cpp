/*
 * Lower-cases UTF-8 through an ICU case map in at most two passes, the second with the buffer size
 * ICU asked for. The map is opened per call and closed on every return, so calls share no state.
 */
#include "core/platform/unicode_lower.h"

#include <unicode/ucasemap.h>

#include <cstdint>
#include <memory>

namespace velmora::platform {

namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

}  // namespace

std::expected<std::string, std::string> unicode_lower(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
  // The spare bytes absorb small growth: "İ" takes two bytes and its lower-case form three.
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU functions do nothing when handed a failed status, so the overflow of the first pass must
    // be cleared.
    status = U_ZERO_ERROR;
    const std::int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<std::int32_t>(out.size()),
                                                     text.data(), static_cast<std::int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the full length needed.
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::unexpected(std::string("lower-casing did not converge"));
}

}  // namespace velmora::platform
