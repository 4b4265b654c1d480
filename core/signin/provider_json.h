#pragma once
// Reading a provider's JSON answer into a record; the error is the reader's own text.

#include <expected>
#include <string>
#include <string_view>

#include "core/commands/json.h"
#include "core/mail/provider_http_client.h"

namespace velmora::signin {

template <class Record>
std::expected<Record, std::string> decode_json_text(std::string_view text) {
  auto parsed = commands::parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error().text);
  return Record::from_json(*parsed);
}

// A body that could not be read fails with the client's text.
template <class Record>
std::expected<Record, std::string> decode_response(const std::expected<mail::HttpResponse, mail::HttpFailure>& answer) {
  if (!answer) return std::unexpected(answer.error().text);
  return decode_json_text<Record>(answer->body);
}

}  // namespace velmora::signin
