#pragma once
// JSON types of the command boundary and the strict reader used for every incoming message.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::commands {

using Json = nlohmann::json;
// Result records keep their keys in the order they were written.
using OrderedJson = nlohmann::ordered_json;

struct JsonParseError {
  std::string text;               // "duplicate field `host`", or the parser's description
  std::vector<std::string> path;  // keys leading to the object that repeats a key; empty otherwise
  std::string duplicate_key;      // the repeated key; empty for other failures
};

// Parses JSON text, refusing invalid UTF-8 and objects that repeat a key.
std::expected<Json, JsonParseError> parse_json_strict(std::string_view text);

// Compact JSON text of a value (no blanks between tokens).
std::string to_compact_text(const OrderedJson& value);

}  // namespace velmora::commands
