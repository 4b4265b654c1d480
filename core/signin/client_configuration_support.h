#pragma once
// Helpers shared by the three client configurations: the environment variables of the built-in
// clients and the shortened client ids shown to the user.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::signin {

// The variable's value, or none when it is unset or not valid UTF-8.
std::optional<std::string> environment_text(const char* name);

// Ids of at least `min_length_to_cut` bytes become their first `head` bytes, "…" and their last
// `tail` bytes (each cut moved to a character boundary); shorter ids are shown whole.
std::string shortened_client_id(std::string_view client_id, std::size_t min_length_to_cut, std::size_t head,
                                std::size_t tail);

}  // namespace velmora::signin
