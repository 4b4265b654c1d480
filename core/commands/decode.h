#pragma once
// Typed decoding of command arguments. Error texts follow the JSON reader's wording:
//   missing field `host` / duplicate field `host` / unknown variant `tls`, expected `implicitTls`
//   invalid type: string "5", expected u32 / invalid value: integer `-1`, expected u32

#include <concepts>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/commands/json.h"

namespace velmora::commands {

// How the reader names a JSON value in its error texts.
std::string describe_value(const Json& value);

std::string invalid_type(const Json& value, std::string_view expected);

template <class T>
struct Decoder;

template <class T>
std::expected<T, std::string> decode(const Json& value) {
  return Decoder<T>::decode(value);
}

template <>
struct Decoder<std::string> {
  static std::expected<std::string, std::string> decode(const Json& value);
};

template <>
struct Decoder<bool> {
  static std::expected<bool, std::string> decode(const Json& value);
};

// Unsigned integers: a negative integer is an invalid value, a fraction an invalid type.
std::expected<std::uint64_t, std::string> decode_unsigned(const Json& value, std::uint64_t max,
                                                          std::string_view type_name);

template <>
struct Decoder<std::uint16_t> {
  static std::expected<std::uint16_t, std::string> decode(const Json& value) {
    auto v = decode_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16");
    if (!v) return std::unexpected(v.error());
    return static_cast<std::uint16_t>(*v);
  }
};

template <>
struct Decoder<std::uint32_t> {
  static std::expected<std::uint32_t, std::string> decode(const Json& value) {
    auto v = decode_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!v) return std::unexpected(v.error());
    return static_cast<std::uint32_t>(*v);
  }
};

template <>
struct Decoder<std::uint64_t> {
  static std::expected<std::uint64_t, std::string> decode(const Json& value) {
    return decode_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
  }
};

template <class T>
struct Decoder<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> decode(const Json& value) {
    if (value.is_null()) return std::optional<T>{};
    auto inner = Decoder<T>::decode(value);
    if (!inner) return std::unexpected(inner.error());
    return std::optional<T>{std::move(*inner)};
  }
};

template <class T>
struct Decoder<std::vector<T>> {
  static std::expected<std::vector<T>, std::string> decode(const Json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& item : value) {
      auto decoded = Decoder<T>::decode(item);
      if (!decoded) return std::unexpected(decoded.error());
      out.push_back(std::move(*decoded));
    }
    return out;
  }
};

// A record type decodes itself with a static from_json, usually written with FieldReader.
template <class T>
concept DecodableRecord = requires(const Json& j) {
  { T::from_json(j) } -> std::same_as<std::expected<T, std::string>>;
};

template <DecodableRecord T>
struct Decoder<T> {
  static std::expected<T, std::string> decode(const Json& value) { return T::from_json(value); }
};

// Reads the fields of one record. Unknown fields are ignored; the first failure is kept and the
// later calls do nothing.
class FieldReader {
 public:
  FieldReader(const Json& value, std::string_view record_name);

  template <class T>
  FieldReader& required(const char* key, T& out) {
    if (!error_.empty()) return *this;
    auto it = object_->find(key);
    if (it == object_->end()) {
      error_ = std::string("missing field `") + key + "`";
      return *this;
    }
    assign(Decoder<T>::decode(*it), out);
    return *this;
  }

  // Missing or null: no value.
  template <class T>
  FieldReader& optional(const char* key, std::optional<T>& out) {
    if (!error_.empty()) return *this;
    auto it = object_->find(key);
    if (it == object_->end() || it->is_null()) {
      out.reset();
      return *this;
    }
    auto decoded = Decoder<T>::decode(*it);
    if (!decoded) {
      error_ = decoded.error();
      return *this;
    }
    out = std::move(*decoded);
    return *this;
  }

  template <class T>
  std::expected<T, std::string> finish(T&& value) {
    if (!error_.empty()) return std::unexpected(error_);
    return std::forward<T>(value);
  }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  template <class T>
  void assign(std::expected<T, std::string>&& decoded, T& out) {
    if (!decoded) {
      error_ = decoded.error();
      return;
    }
    out = std::move(*decoded);
  }

  static const Json& empty_object();

  const Json* object_;
  std::string error_;
};

// An enumeration written as one of its variant names, compared exactly.
template <class E>
std::expected<E, std::string> decode_variant(const Json& value,
                                              std::initializer_list<std::pair<std::string_view, E>> variants) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a variant name"));
  const auto& name = value.get_ref<const std::string&>();
  for (const auto& [variant, e] : variants)
    if (variant == name) return e;
  std::string expected;
  std::size_t i = 0;
  for (const auto& [variant, e] : variants) {
    if (i > 0) expected += (i + 1 == variants.size()) ? " or " : ", ";
    expected += "`" + std::string(variant) + "`";
    ++i;
  }
  return std::unexpected("unknown variant `" + name + "`, expected " +
                         (variants.size() > 1 ? "one of " : "") + expected);
}

}  // namespace velmora::commands
