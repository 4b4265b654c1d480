#include "core/commands/json.h"

#include <set>
#include <vector>

namespace velmora::commands {

namespace {

struct DuplicateKey {
  std::string key;
  std::vector<std::string> path;
};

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
    return std::unexpected(JsonParseError{"duplicate field `" + duplicate.key + "`", duplicate.path});
  } catch (const Json::exception& error) {
    return std::unexpected(JsonParseError{error.what(), {}});
  }
}

std::string to_compact_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace velmora::commands
