/*
 * Converts JSON values to C++ types and words the errors for values that do not fit. The decoders
 * test the stored type first and do not convert between types, so the string "1" is not taken for
 * a number. Wrong types and numbers out of range get different messages, both built on the same
 * description of the value.
 */
#include "core/commands/decode.h"

#include <cmath>

namespace velmora::commands {

std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string:
      // dump() adds the quotation marks and escapes special characters.
      return "string " + value.dump();
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

std::expected<std::string, std::string> Decoder<std::string>::decode(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::expected<bool, std::string> Decoder<bool>::decode(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

std::expected<std::uint64_t, std::string> decode_unsigned(const Json& value, std::uint64_t max,
                                                          std::string_view type_name) {
  // Must come before the integer test, which also holds for unsigned values. Read as signed, a
  // number above the signed 64-bit maximum would turn negative and be refused.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > max)
      return std::unexpected("invalid value: " + describe_value(value) + ", expected " + std::string(type_name));
    return v;
  }
  if (value.is_number_integer()) {
    // Parsed text keeps non-negative integers unsigned; a value built in code may be signed.
    auto v = value.get<std::int64_t>();
    // The sign is tested before the cast, since -1 would otherwise become the largest unsigned
    // value.
    if (v >= 0 && static_cast<std::uint64_t>(v) <= max) return static_cast<std::uint64_t>(v);
    return std::unexpected("invalid value: " + describe_value(value) + ", expected " + std::string(type_name));
  }
  // A float lands here even when it is whole, so 3.0 is a wrong type, not a wrong value.
  return std::unexpected(invalid_type(value, type_name));
}

// Keeps a pointer to the value, which must therefore outlive the reader. For anything but an
// object, the error is stored and the pointer moves to a shared empty object, so it still refers
// to an object.
FieldReader::FieldReader(const Json& value, std::string_view record_name) : object_(&value) {
  if (!value.is_object()) {
    error_ = invalid_type(value, "struct " + std::string(record_name));
    object_ = &empty_object();
  }
}

const Json& FieldReader::empty_object() {
  static const Json empty = Json::object();
  return empty;
}

}  // namespace velmora::commands
