/*
 * Exercises minisign parsing and verification from both sides. The fixture tests sign temporary
 * files with generated keys and check that genuine signatures pass while changed content, keys,
 * comments or size limits are refused with the expected message. The plain tests need no signing:
 * they check the configured public key and feed hand-built malformed text to the parsers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/app_config.h"
#include "core/app/updater_minisign.h"
#include "core/app/updater_test_support.h"
#include "core/platform/base64.h"

namespace velmora::app {
namespace {

using testing::MinisignKeys;
using testing::TempDir;
using platform::base64_encode;
using testing::write_file;

// Signing runs the real minisign tool, so the keys are made once for the whole suite.
class MinisignTest : public ::testing::Test {
 protected:
  // Runs before the first test of this fixture, so its tests can use both key pairs without a null
  // check. The second pair plays the foreign signer's part.
  static void SetUpTestSuite() {
    keys_ = new MinisignKeys();
    other_keys_ = new MinisignKeys();
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete other_keys_;
  }
  static MinisignKeys* keys_;
  static MinisignKeys* other_keys_;

  // Dereferences the parse result unchecked, so it relies on the generated key file being well
  // formed.
  MinisignPublicKey key() const { return *MinisignPublicKey::parse(keys_->public_key_file()); }

  // Googletest builds a new fixture object for each test, so files written here are not shared
  // between tests.
  TempDir dir_;
};

MinisignKeys* MinisignTest::keys_ = nullptr;
MinisignKeys* MinisignTest::other_keys_ = nullptr;

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignaturesOfTheSignedFile) {
  // The literal is split because "\x7fE" would read the E as another hex digit. The explicit
  // length and the embedded zero byte show that content is handled by size, not as a C string. At
  // 100,009 bytes it also exceeds the 65,536-byte read buffer, so the streamed digest needs a
  // second read of 34,473 bytes.
  const std::string content = std::string("\x7f" "ELF", 4) + std::string(100'000, 'x') + std::string(1, '\0') + "tail";
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const auto file = dir_.path() / (legacy ? "legacy.bin" : "hashed.bin");
    write_file(file, content);
    const auto text = keys_->sign(file, legacy);
    auto signature = MinisignSignature::parse(text);
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->prehashed, !legacy);
    EXPECT_EQ(signature->trusted_comment, "velmora update");
    EXPECT_TRUE(verify_minisign(key(), *signature, content));
    // The limit of 1,048,576 bytes is well above the content's size, so the legacy pass is not
    // refused for its length.
    auto from_file = verify_minisign_file(key(), *signature, file, 1 << 20);
    EXPECT_TRUE(from_file) << (from_file ? "" : from_file.error());
    // The Base64 form an update manifest carries reads the same.
    auto base64 = MinisignSignature::parse_text_or_base64(base64_encode(text));
    ASSERT_TRUE(base64);
    EXPECT_TRUE(verify_minisign(key(), *base64, content));
  }
}

// A legacy signature covers the file itself, which is read whole: only up to the limit given.
TEST_F(MinisignTest, ALegacySignatureIsCheckedOnlyAgainstAFileWithinTheLimit) {
  const std::string content(70'000, 'p');
  const auto file = dir_.path() / "legacy.bin";
  write_file(file, content);
  auto signature = MinisignSignature::parse(keys_->sign(file, true));
  ASSERT_TRUE(signature) << signature.error();
  ASSERT_FALSE(signature->prehashed);
  struct Case {
    std::uintmax_t limit;
    const char* error;  // nullptr: verified
  };
  // The limit is inclusive: 70,000 bytes pass with a limit of 70,000 and fail with 69,999. Zero is
  // an ordinary limit here and does not mean unlimited.
  const std::vector<Case> cases = {
      {content.size(), nullptr},
      {content.size() + 1, nullptr},
      {content.size() - 1, "The downloaded update is too large to verify."},
      {0, "The downloaded update is too large to verify."},
  };
  for (const auto& c : cases) {
    const auto checked = verify_minisign_file(key(), *signature, file, c.limit);
    if (c.error) {
      ASSERT_FALSE(checked) << c.limit;
      EXPECT_EQ(checked.error(), c.error) << c.limit;
    } else {
      // The streamed message is evaluated only when the expectation fails, so error() is not
      // called on a successful result.
      EXPECT_TRUE(checked) << c.limit << ": " << checked.error();
    }
  }
  const auto missing = dir_.path() / "missing.bin";
  for (bool legacy : {false, true}) {
    MinisignSignature kind = *signature;
    // The flag is not part of what the key and comment check covers, so the changed copy still
    // passes that check and gets as far as opening the file. Both branches must then give the same
    // message.
    kind.prehashed = !legacy;
    const auto refused = verify_minisign_file(key(), kind, missing, 1 << 20);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Could not read the downloaded update: " + missing.string());
  }
}

TEST_F(MinisignTest, RefusesChangedContentAnotherKeyAndAForgedTrustedComment) {
  const auto file = dir_.path() / "package";
  write_file(file, "the real package");
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const auto text = keys_->sign(file, legacy, "timestamp:1 file:package");
    auto signature = *MinisignSignature::parse(text);

    // Only the case of the last letter differs. The two checks after it add a newline and drop the
    // content altogether.
    auto changed = verify_minisign(key(), signature, "the real packagE");
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), "The update signature does not match the downloaded file.");
    EXPECT_FALSE(verify_minisign(key(), signature, "the real package\n"));
    EXPECT_FALSE(verify_minisign(key(), signature, ""));

    // The ids differ, so this is refused by the id comparison before any signature is verified.
    auto other = verify_minisign(*MinisignPublicKey::parse(other_keys_->public_key_file()), signature, "the real package");
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().find("signed with a different key"), std::string::npos) << other.error();

    // The same key bytes under the signature's key id: only the cryptography can refuse it.
    auto impostor = *MinisignPublicKey::parse(other_keys_->public_key_file());
    // With the id copied over, the comparison passes and the refusal has to come from verifying
    // with the wrong key bytes.
    impostor.key_id = key().key_id;
    EXPECT_FALSE(verify_minisign(impostor, signature, "the real package"));

    auto forged = signature;
    // The content and its own signature still match; only the global signature, which covers the
    // comment, can reveal the added word.
    forged.trusted_comment = "timestamp:1 file:package mandatory";
    auto refused = verify_minisign(key(), forged, "the real package");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The trusted comment of the update signature failed verification.");
  }
}

TEST_F(MinisignTest, ReadsTheKeyIdAsMinisignPrintsIt) {
  const auto file = keys_->public_key_file();
  const auto comment = file.substr(0, file.find('\n'));
  ASSERT_TRUE(comment.starts_with("untrusted comment: minisign public key "));
  // The tool ends its comment line with the id, so the text after the last space is the reference
  // for key_id_text.
  EXPECT_EQ(key_id_text(key().key_id), comment.substr(comment.rfind(' ') + 1));
  // The 42 key bytes encode to 56 characters. With a 55-character comment line holding a 16-digit
  // id and the line ends, the file has 113 bytes, which Base64 turns into 38 groups of four, or
  // 152 characters.
  EXPECT_EQ(keys_->public_key_base64().size(), 152u);  // the length of the configured key
  // The key line alone and the Base64 of the whole file name the same key.
  const auto line = file.substr(file.find('\n') + 1);
  EXPECT_EQ(MinisignPublicKey::parse(line)->key, key().key);
  EXPECT_EQ(MinisignPublicKey::from_base64_file(keys_->public_key_base64())->key_id, key().key_id);
}

TEST(MinisignPublicKey, TheConfiguredKeyIsAMinisignPublicKey) {
  const auto context = create_app_context();
  EXPECT_EQ(context.updater.pubkey.size(), 152u);
  auto key = MinisignPublicKey::from_base64_file(context.updater.pubkey);
  ASSERT_TRUE(key) << key.error();
  // Pins the identity of the configured key, so replacing that key means changing this id as well.
  EXPECT_EQ(key_id_text(key->key_id), "96A7BE13A55854A9");
}

TEST(MinisignPublicKey, RefusesMalformedKeys) {
  // The second entry has a single line, so the comment itself is taken as the key line and
  // refused. The last one carries a well-formed 42-byte key and fails only because its first line
  // lacks the prefix.
  const std::vector<std::string> keys = {
      "",
      "untrusted comment: x\n",
      "untrusted comment: x\nnot base64!\n",
      // 'Ed' but one byte short, and a wrong algorithm tag.
      "untrusted comment: x\n" + base64_encode("Ed" + std::string(39, 'k')) + "\n",
      "untrusted comment: x\n" + base64_encode("XX" + std::string(40, 'k')) + "\n",
      "comment without prefix\n" + base64_encode("Ed" + std::string(40, 'k')) + "\n",
  };
  for (const auto& text : keys) EXPECT_FALSE(MinisignPublicKey::parse(text)) << text;
  EXPECT_FALSE(MinisignPublicKey::from_base64_file("@@@@"));
}

TEST(MinisignSignature, RefusesMalformedSignatureFiles) {
  // Both lines have valid sizes, 2 + 72 = 74 and 64 bytes, so the cases below that use them fail
  // for the reason in their label. The filler bytes are no real signature, which is enough because
  // parsing does no cryptography.
  const std::string line = base64_encode("ED" + std::string(72, 's'));
  const std::string global = base64_encode(std::string(64, 'g'));
  struct Case {
    const char* label;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"three lines", "untrusted comment: a\n" + line + "\ntrusted comment: b\n"},
      {"no untrusted prefix", "comment: a\n" + line + "\ntrusted comment: b\n" + global + "\n"},
      {"no trusted prefix", "untrusted comment: a\n" + line + "\ncomment: b\n" + global + "\n"},
      {"short signature line", "untrusted comment: a\n" + base64_encode("ED" + std::string(71, 's')) +
                                   "\ntrusted comment: b\n" + global + "\n"},
      {"unknown algorithm", "untrusted comment: a\n" + base64_encode("EX" + std::string(72, 's')) +
                                "\ntrusted comment: b\n" + global + "\n"},
      {"short global signature", "untrusted comment: a\n" + line + "\ntrusted comment: b\n" +
                                     base64_encode(std::string(63, 'g')) + "\n"},
      {"garbage global signature", "untrusted comment: a\n" + line + "\ntrusted comment: b\n!!!!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(MinisignSignature::parse(c.text));
    // Wrapping the same text in Base64 must not get it past the checks, since the decoded text
    // goes through the same parse.
    EXPECT_FALSE(MinisignSignature::parse_text_or_base64(base64_encode(c.text)));
  }
  // Windows line ends and a trailing blank line are tolerated.
  auto crlf = MinisignSignature::parse("untrusted comment: a\r\n" + line + "\r\ntrusted comment: b\r\n" + global + "\r\n\r\n");
  ASSERT_TRUE(crlf);
  // A carriage return left on the line would show up here as "b\r", and would also change the
  // message that the global signature is checked against.
  EXPECT_EQ(crlf->trusted_comment, "b");
  EXPECT_TRUE(crlf->prehashed);
}

}  // namespace
}  // namespace velmora::app
