#include "core/commands/json.h"

#include <set>
#include <vector>

namespace velmora::commands {

namespace {

struct DuplicateKey {
  std::string key;
  std::vector<std::string> path;
};

// The parser's description without its "[json.exception.parse_error.101] " tag. It quotes the
// text it stopped at, which may be invalid UTF-8: such bytes become U+FFFD, so the description
// can travel back to the page as a string.
std::string parser_text(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    auto end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  // Writing with the replacing error handler and reading back yields valid UTF-8.
  auto quoted = Json(std::string(what)).dump(-1, ' ', false, Json::error_handler_t::replace);
  return Json::parse(quoted).get<std::string>();
}

}  // namespace

std::expected<Json, JsonParseError> parse_json_strict(std::string_view text) {
  // One set of seen keys per open object, and the key under which each object was opened; a
  // repeated key aborts the parse.
  std::vector<std::set<std::string>> open_objects;
  std::vector<std::string> keys;  // keys[i]: the last key read in open_objects[i]
  auto on_event = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) {
          open_objects.pop_back();
          keys.pop_back();
        }
        break;
      case Json::parse_event_t::key: {
        auto key = parsed.get<std::string>();
        if (!open_objects.empty() && !open_objects.back().insert(key).second)
          throw DuplicateKey{key, std::vector<std::string>(keys.begin(), keys.end() - 1)};
        if (!keys.empty()) keys.back() = key;
        break;
      }
      default:
        break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), on_event);
  } catch (const DuplicateKey& duplicate) {
    return std::unexpected(
        JsonParseError{"duplicate field `" + duplicate.key + "`", duplicate.path, duplicate.key});
  } catch (const Json::exception& error) {
    return std::unexpected(JsonParseError{parser_text(error.what()), {}, {}});
  }
}

std::string to_compact_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace velmora::commands
