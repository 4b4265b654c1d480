/*
 * Turns one gathered message into separately numbered requests and writes their answers as lines.
 * read_gathered checks the three fields and cuts the requests text into views, dispatch_gathered
 * passes those views on with consecutive numbers, and append_answer_line later formats each answer
 * under its number. Nothing copies the requests text, so it must stay alive and unchanged while
 * the views are in use.
 */
#include "core/commands/gathered.h"

#include <cmath>
#include <cstring>

namespace velmora::commands {

namespace {

constexpr double kLargestSafeInteger = 9007199254740991.0;  // 2^53 - 1, the page's largest exact number
constexpr std::string_view kNotJson = "The command's answer was not valid JSON.";

std::string invalid(std::string_view detail) { return "Invalid gathered message: " + std::string(detail); }

}  // namespace

std::expected<GatheredMessage, std::string> read_gathered(const std::optional<std::string>& channel,
                                                          std::optional<double> first,
                                                          std::optional<std::string_view> requests) {
  if (!channel || channel->empty() || channel->size() > kMaxChannelLength)
    return std::unexpected(invalid("`channel` must be a text of 1 to " + std::to_string(kMaxChannelLength) +
                                   " characters."));
  // The finite and range tests come before the cast to an unsigned integer below, which is
  // undefined for NaN, negative or huge values.
  if (!first || !std::isfinite(*first) || *first < 0 || *first > kLargestSafeInteger || std::trunc(*first) != *first)
    return std::unexpected(invalid("`first` must be a whole number from 0."));
  if (!requests) return std::unexpected(invalid("`requests` must be a text."));

  GatheredMessage message;
  message.channel = *channel;
  message.first = static_cast<std::uint64_t>(*first);
  std::string_view rest(*requests);
  if (!rest.empty()) {
    while (true) {
      // Tested before each push: 256 requests pass, and a 257th piece stops the split, even an
      // empty one after a trailing line break.
      if (message.requests.size() == kMaxGatheredRequests)
        return std::unexpected(invalid("it carries more than " + std::to_string(kMaxGatheredRequests) +
                                       " requests."));
      auto end = rest.find('\n');
      message.requests.push_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  // The last number is first + size - 1 and may be at most 2^53 - 1. With first = 2^53 - 1, one
  // request passes and two fail. The sum cannot overflow, as both parts are already bounded.
  if (message.first + message.requests.size() > (std::uint64_t{1} << 53))
    return std::unexpected(invalid("`first` must be a whole number from 0."));
  return message;
}

void append_answer_line(std::string& out, std::uint64_t number, bool ok, std::string_view text) {
  if (!out.empty()) out.push_back('\n');
  out += std::to_string(number);
  // Only a result holding a raw line break is parsed, since it would split the answer line; others
  // are copied unchecked.
  if (ok && std::memchr(text.data(), '\n', text.size()) != nullptr) {
    // A line break can only be blank space between tokens of valid JSON: write it compactly.
    auto parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
      out += " !";
      out += Json(kNotJson).dump();
      return;
    }
    out += " =";
    out += parsed.dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  if (ok) {
    out += " =";
    out.append(text);
    return;
  }
  out += " !";
  // Dumping as a JSON string escapes line breaks, and the replace handler keeps invalid UTF-8 from
  // throwing.
  out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void dispatch_gathered(Dispatcher& dispatcher, const GatheredMessage& message,
                       const std::function<ResolverPtr(std::uint64_t number)>& resolver_for) {
  std::uint64_t number = message.first;
  for (std::string_view request : message.requests) dispatcher.dispatch_message_in_task(request, resolver_for(number++));
}

}  // namespace velmora::commands
