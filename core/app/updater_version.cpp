/*
 * Orders two version texts by parsing each into core numbers and pre-release identifiers and
 * comparing them from left to right until something differs. Numbers stay digit strings
 * throughout, so their length is not limited by an integer type. Parsing does not fail: a core
 * part that is not a number counts as zero.
 */
#include "core/app/updater_version.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace velmora::app {

namespace {

struct Identifier {
  bool numeric = false;
  std::string value;  // digits without leading zeros, or lower-cased text
};

struct ParsedVersion {
  std::vector<std::string> core;  // digits without leading zeros; "" is zero
  bool has_pre_release = false;
  std::vector<Identifier> pre_release;
};

bool digits_only(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "007" becomes "7" and "0" becomes "", the one form of zero that the comparison relies on.
std::string without_leading_zeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return std::string(digits);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    // The text after the last separator is added before the loop ends, so there is at least one
    // part, and an empty text gives one empty part.
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return parts;
}

ParsedVersion parse(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  // Build metadata goes before the dash is looked for, so the dash in "1.0.0+a-b" does not start a
  // pre-release.
  text = text.substr(0, text.find('+'));
  const auto dash = text.find('-');
  const std::string_view core = text.substr(0, dash);
  const std::string_view pre = dash == std::string_view::npos ? std::string_view{} : text.substr(dash + 1);

  ParsedVersion parsed;
  // "1.2a.0" gives "1", "" and "", which is the same as 1.0.0.
  for (auto part : split(core, '.')) parsed.core.push_back(digits_only(part) ? without_leading_zeros(part) : "");
  while (parsed.core.size() < 3) parsed.core.emplace_back();
  // A dash with nothing after it, as in "1.0.0-", leaves the version a release.
  if (!pre.empty()) {
    parsed.has_pre_release = true;
    for (auto identifier : split(pre, '.')) {
      if (identifier.empty()) continue;
      if (digits_only(identifier)) {
        parsed.pre_release.push_back({true, without_leading_zeros(identifier)});
      } else {
        std::string lower(identifier);
        // Lower-casing makes "RC.1" and "rc.1" equal.
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        parsed.pre_release.push_back({false, std::move(lower)});
      }
    }
  }
  return parsed;
}

int sign(int value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

// Two digit strings without leading zeros, compared as numbers of any length.
int compare_numbers(const std::string& a, const std::string& b) {
  // Without leading zeros the longer number is the larger: "11" beats "2", though it sorts lower
  // as text. With equal lengths, text order is number order.
  if (a.size() != b.size()) return a.size() > b.size() ? 1 : -1;
  return sign(a.compare(b));
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
  const auto left = parse(a);
  const auto right = parse(b);
  const std::size_t length = std::max(left.core.size(), right.core.size());
  static const std::string zero;
  for (std::size_t i = 0; i < length; ++i) {
    const auto& x = i < left.core.size() ? left.core[i] : zero;
    const auto& y = i < right.core.size() ? right.core[i] : zero;
    if (int difference = compare_numbers(x, y)) return difference;
  }
  if (!left.has_pre_release && !right.has_pre_release) return 0;
  if (!left.has_pre_release) return 1;
  if (!right.has_pre_release) return -1;
  const std::size_t shared = std::min(left.pre_release.size(), right.pre_release.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const auto& x = left.pre_release[i];
    const auto& y = right.pre_release[i];
    int difference = 0;
    if (x.numeric && y.numeric) {
      difference = compare_numbers(x.value, y.value);
    } else if (x.numeric != y.numeric) {
      // A numeric identifier is older than a textual one: "alpha.1" comes before "alpha.beta".
      difference = x.numeric ? -1 : 1;
    } else {
      difference = sign(x.value.compare(y.value));
    }
    if (difference) return difference;
  }
  // All shared identifiers were equal, so the longer list is newer: "alpha" comes before
  // "alpha.1".
  if (left.pre_release.size() == right.pre_release.size()) return 0;
  return left.pre_release.size() > right.pre_release.size() ? 1 : -1;
}

}  // namespace velmora::app
