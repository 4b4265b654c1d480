/*
 * Parses minisign public keys and signature files and verifies update content against them with
 * OpenSSL's Ed25519. Text is split into lines, the Base64 lines are decoded to fixed-size byte
 * layouts, and the results are plain structs that the verify functions take. Both content checks
 * first compare the key ids and verify the signature over the trusted comment, and only then look
 * at the content, either as it is or as its BLAKE2b-512 digest, depending on the prehashed flag
 * set while parsing. Failures come back as message strings in std::expected.
 */
#include "core/app/updater_minisign.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "core/platform/base64.h"
#include "core/platform/whole_file.h"

namespace velmora::app {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Lets unique_ptr release the OpenSSL objects on each early return of the functions below.
struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The text's lines without their line ends; blank lines at the end are dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // With no further newline, end is npos and substr takes all that is left, so a last line
    // without a line end still counts. "a\r\nb" gives "a" and "b". The views point into the
    // caller's text and must not outlive it.
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

// Does no bounds check: the caller must already have made sure that from holds at least offset + N
// bytes. The parse functions do so by comparing the decoded size first.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, const std::string& from, std::size_t offset) {
  for (std::size_t i = 0; i < N; ++i) to[i] = static_cast<std::uint8_t>(from[offset + i]);
}

bool ed25519_verify(const std::array<std::uint8_t, 32>& public_key, const std::array<std::uint8_t, 64>& signature,
                    const unsigned char* message, std::size_t length) {
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  MdCtx context(EVP_MD_CTX_new());
  if (!key || !context) return false;
  // The digest argument stays null because Ed25519 does its own hashing, and OpenSSL refuses a
  // separate digest for it.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Ed25519 works only through this one-shot call, which is why the whole message must be in
  // memory. The result is 1 for a match, 0 for a mismatch and may be negative on an error, so it
  // is compared with 1 rather than used as a truth value.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message, length) == 1;
}

// The signature over the content is checked by the caller; this checks the rest.
std::expected<void, std::string> check_key_and_comment(const MinisignPublicKey& key, const MinisignSignature& signature) {
  // Comparing the ids first turns a wrong key into a message naming both ids, where the
  // cryptography alone would only report a mismatch.
  if (signature.key_id != key.key_id)
    return std::unexpected("The update was signed with a different key (key id " + key_id_text(signature.key_id) +
                           ", expected " + key_id_text(key.key_id) + ").");
  // The global signature covers the 64 raw signature bytes followed directly by the comment text,
  // without its prefix or line end. This ties the comment to this one signature; a different order
  // or an added separator would make genuine signatures fail.
  std::string global(signature.signature.begin(), signature.signature.end());
  global += signature.trusted_comment;
  if (!ed25519_verify(key.key, signature.global_signature, reinterpret_cast<const unsigned char*>(global.data()),
                      global.size()))
    return std::unexpected(std::string("The trusted comment of the update signature failed verification."));
  return {};
}

// Here message is whatever was signed: the file's bytes for a legacy signature, the 64-byte digest
// for a prehashed one. The caller makes that choice.
std::expected<void, std::string> check_content(const MinisignPublicKey& key, const MinisignSignature& signature,
                                               const unsigned char* message, std::size_t length) {
  if (!ed25519_verify(key.key, signature.signature, message, length))
    return std::unexpected(std::string("The update signature does not match the downloaded file."));
  return {};
}

const std::string kNoDigest = "BLAKE2b-512 is not available in this OpenSSL build.";

}  // namespace

std::string key_id_text(const MinisignKeyId& id) {
  std::string text;
  char digits[3];
  // The id is stored least significant byte first, so it is walked backwards. The bytes 01 02
  // followed by six zeros become "0000000000000201" and are returned as "201"; an id of only zeros
  // becomes "0".
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    std::snprintf(digits, sizeof digits, "%02X", *it);
    text += digits;
  }
  // minisign prints the id as a plain hexadecimal number, without leading zeros.
  const auto first = text.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : text.substr(first);
}

std::expected<MinisignPublicKey, std::string> MinisignPublicKey::parse(std::string_view text) {
  const auto lines = lines_of(text);
  std::string_view key_line;
  // Two lines are accepted only with the comment prefix on the first; a single line is taken as
  // the key itself. The comment's text is not used any further.
  if (lines.size() == 2 && lines[0].starts_with(kUntrustedPrefix)) {
    key_line = lines[1];
  } else if (lines.size() == 1) {
    key_line = lines[0];
  } else {
    return std::unexpected(std::string("The update public key is not a minisign public key."));
  }
  auto bytes = platform::decode_base64(trim(key_line));
  // The 42 bytes are a 2-byte algorithm tag, the 8-byte key id and the 32-byte key, hence the
  // offsets 2 and 10 below. The size is tested before the bytes are indexed.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return std::unexpected(std::string("The update public key is not a minisign Ed25519 public key."));
  MinisignPublicKey key;
  copy_bytes(key.key_id, *bytes, 2);
  copy_bytes(key.key, *bytes, 10);
  return key;
}

std::expected<MinisignPublicKey, std::string> MinisignPublicKey::from_base64_file(std::string_view base64) {
  auto file = platform::decode_base64(trim(base64));
  if (!file) return std::unexpected(std::string("The update public key is not Base64 text."));
  return parse(*file);
}

std::expected<MinisignSignature, std::string> MinisignSignature::parse(std::string_view text) {
  const auto lines = lines_of(text);
  // The order is fixed: untrusted comment, signature, trusted comment, global signature. The count
  // comes first so that the indexes are valid.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return std::unexpected(std::string("The update signature is not a minisign signature file."));
  auto signature_bytes = platform::decode_base64(trim(lines[1]));
  // 74 bytes are the 2-byte tag, the 8-byte key id and the 64-byte signature.
  if (!signature_bytes || signature_bytes->size() != 74 || (*signature_bytes)[0] != 'E')
    return std::unexpected(std::string("The update signature line is malformed."));
  MinisignSignature signature;
  const char algorithm = (*signature_bytes)[1];
  if (algorithm == 'D') {
    signature.prehashed = true;
  } else if (algorithm != 'd') {
    return std::unexpected(std::string("The update signature uses an unknown algorithm."));
  }
  copy_bytes(signature.key_id, *signature_bytes, 2);
  copy_bytes(signature.signature, *signature_bytes, 10);
  // The comment is deliberately not trimmed, as its bytes are part of the signed message: a
  // trailing space that was signed must still be there at verification.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  auto global = platform::decode_base64(trim(lines[3]));
  if (!global || global->size() != 64)
    return std::unexpected(std::string("The global signature of the update signature is malformed."));
  copy_bytes(signature.global_signature, *global, 0);
  return signature;
}

std::expected<MinisignSignature, std::string> MinisignSignature::parse_text_or_base64(std::string_view text) {
  const auto trimmed = trim(text);
  // The prefix contains spaces and a colon, which Base64 does not use, so encoded text cannot be
  // mistaken for the plain form.
  if (trimmed.starts_with(kUntrustedPrefix)) return parse(trimmed);
  auto decoded = platform::decode_base64(trimmed);
  if (!decoded) return std::unexpected(std::string("The update signature is neither a minisign signature file nor Base64 text."));
  return parse(*decoded);
}

std::expected<void, std::string> verify_minisign_trusted_comment(const MinisignPublicKey& key,
                                                                 const MinisignSignature& signature) {
  return check_key_and_comment(key, signature);
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                 std::string_view content) {
  // Runs before any hashing, so a wrong key or an altered comment is reported without the content
  // being processed.
  if (auto checked = check_key_and_comment(key, signature); !checked) return checked;
  if (!signature.prehashed)
    return check_content(key, signature, reinterpret_cast<const unsigned char*>(content.data()), content.size());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (EVP_Digest(content.data(), content.size(), digest, &digest_length, EVP_blake2b512(), nullptr) != 1)
    return std::unexpected(kNoDigest);
  return check_content(key, signature, digest, digest_length);
}

std::expected<void, std::string> verify_minisign_file(const MinisignPublicKey& key,
                                                      const MinisignSignature& signature,
                                                      const std::filesystem::path& file, std::uintmax_t max_bytes) {
  if (auto checked = check_key_and_comment(key, signature); !checked) return checked;
  if (!signature.prehashed) {
    // max_bytes bounds only this branch, where the file is held in memory; the streaming branch
    // below uses a fixed buffer.
    const auto content = platform::read_whole_file(file, max_bytes);
    if (!content) {
      // Each case has to return, because the code after the switch uses the value in content. A
      // new Kind needs its own case here.
      switch (content.error().kind) {
        case platform::WholeFileError::Kind::TooLarge:
          return std::unexpected(std::string("The downloaded update is too large to verify."));
        case platform::WholeFileError::Kind::CannotOpen:
          return std::unexpected("Could not read the downloaded update: " + file.string());
        case platform::WholeFileError::Kind::ReadFailed:
          return std::unexpected(std::string("Could not read the downloaded update."));
      }
    }
    return check_content(key, signature, reinterpret_cast<const unsigned char*>(content->data()), content->size());
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("Could not read the downloaded update: " + file.string());
  MdCtx context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_blake2b512(), nullptr) != 1) return std::unexpected(kNoDigest);
  std::vector<char> buffer(1 << 16);
  // The last read usually comes up short and sets the stream's fail state, yet its bytes still
  // count, so gcount is hashed before the loop condition is tested again. A 70,000-byte file is
  // read as 65,536 and then 4,464 bytes; a read that yields nothing is skipped.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = in.gcount();
    if (got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1)
      return std::unexpected(kNoDigest);
  }
  // Reaching the end also sets failbit, so only badbit tells a real read error from a normal
  // finish. Without this test a partly read file would be reported as a signature mismatch.
  if (in.bad()) return std::unexpected(std::string("Could not read the downloaded update."));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &digest_length) != 1) return std::unexpected(kNoDigest);
  return check_content(key, signature, digest, digest_length);
}

}  // namespace velmora::app
