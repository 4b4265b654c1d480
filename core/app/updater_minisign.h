#pragma once
// minisign public keys and signatures, and the check of a file against them. Both signature
// algorithms are understood: "Ed" signs the file itself, "ED" signs the file's BLAKE2b-512 digest.
// A signature is accepted only when the file signature and the global signature over the trusted
// comment both verify with the key, and the signature names that key's id.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::app {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};

  // The public-key file ("untrusted comment: …" and the key line) or the key line alone.
  static std::expected<MinisignPublicKey, std::string> parse(std::string_view text);
  // The public-key file written as standard Base64, as the application configuration keeps it.
  static std::expected<MinisignPublicKey, std::string> from_base64_file(std::string_view base64);
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signed message is the BLAKE2b-512 digest of the file
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};

  // The four-line signature file as minisign writes it.
  static std::expected<MinisignSignature, std::string> parse(std::string_view text);
  // The signature file as its text, or written as standard Base64 (as an update manifest carries it).
  static std::expected<MinisignSignature, std::string> parse_text_or_base64(std::string_view text);
};

// The key id as minisign prints it: upper-case hexadecimal, most significant byte first, without
// leading zeros.
std::string key_id_text(const MinisignKeyId& id);

// Checks that the signature names the key and that its trusted comment is the signed one; the
// content is not looked at. The two verify functions below include this check.
std::expected<void, std::string> verify_minisign_trusted_comment(const MinisignPublicKey& key,
                                                                 const MinisignSignature& signature);

// Checks content already in memory.
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                 std::string_view content);

// Checks a file. A prehashed signature is checked while the file streams through the digest; a
// legacy one reads the file whole, up to max_bytes.
std::expected<void, std::string> verify_minisign_file(const MinisignPublicKey& key,
                                                      const MinisignSignature& signature,
                                                      const std::filesystem::path& file,
                                                      std::uintmax_t max_bytes);

}  // namespace velmora::app
