/*
 * Reads environment variables as checked text and shortens client ids without splitting a UTF-8
 * character.
 */
#include "core/signin/client_configuration_support.h"

#include <cstdlib>

#include "core/mail/provider_text.h"

namespace velmora::signin {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  std::string text(value);
  // Text that the lossy conversion would change is treated like an unset variable.
  if (mail::lossy_utf8(text) != text) return std::nullopt;
  return text;
}

std::string shortened_client_id(std::string_view client_id, std::size_t min_length_to_cut, std::size_t head,
                                std::size_t tail) {
  if (client_id.size() < min_length_to_cut) return std::string(client_id);
  // The head cut moves back and the tail cut forward, so a split character is dropped. Callers
  // keep head and tail below min_length_to_cut.
  std::size_t head_end = head;
  while (head_end > 0 && is_continuation(client_id[head_end])) --head_end;
  std::size_t tail_start = client_id.size() - tail;
  while (tail_start < client_id.size() && is_continuation(client_id[tail_start])) ++tail_start;
  return std::string(client_id.substr(0, head_end)) + "\u2026" + std::string(client_id.substr(tail_start));
}

}  // namespace velmora::signin
