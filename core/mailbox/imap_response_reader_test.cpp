/*
 * Feeds scripted server bytes through the response reader and compares the responses, literals and
 * error texts that come out. A fake transport takes the script and a chunk size, so the same bytes
 * can arrive in larger or smaller pieces. Several tests go through read_all, which keeps the
 * results up to the first failure, while the failure cases call next() directly so that they can
 * ask again after an error. The last test calls trailing_literal_size on its own.
 */
#include "core/mailbox/imap_response_reader.h"

#include <gtest/gtest.h>

#include "core/mailbox/fake_imap_transport.h"

namespace velmora::mailbox {
namespace {

// Collects results until the first failure, which stays as the last element; a stream that simply
// ends counts as one. The cap of 100 stops the loop if the reader never reports an end.
std::vector<ImapReadResult> read_all(FakeImapTransport& transport, ImapReaderLimits limits = {}) {
  ImapResponseReader reader(transport, limits);
  std::vector<ImapReadResult> out;
  for (int i = 0; i < 100; ++i) {
    out.push_back(reader.next());
    if (!out.back().ok()) break;
  }
  return out;
}

// Every chunk size, byte by byte included, must give the same responses.
class ChunkSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ChunkSizes, SplitsResponsesAndReadsLiteralsByTheirByteCount) {
  // The 56-byte body imitates a tagged line, an EXISTS line, a literal marker and a closing
  // parenthesis. A reader that looked for line ends rather than counting bytes would break off
  // inside it.
  const std::string body = "line one\r\nA3 OK FETCH completed\r\n* 99 EXISTS\r\n{5}\r\n) end";
  FakeImapTransport transport("* OK [CAPABILITY IMAP4rev1] ready\r\n"
                              "* 2 FETCH (UID 7 RFC822 {" + std::to_string(body.size()) + "}\r\n" + body +
                                  ")\r\n"
                                  "+ go ahead\r\n"
                                  "A3 OK FETCH completed\r\n",
                              GetParam());
  auto results = read_all(transport);
  // Four responses and the closing error; the indexes below rely on all five being there.
  ASSERT_EQ(results.size(), 5u);

  EXPECT_EQ(results[0].response.kind, ImapResponse::Kind::untagged);
  EXPECT_EQ(results[0].response.text, "OK [CAPABILITY IMAP4rev1] ready");

  const ImapResponse& fetch = results[1].response;
  EXPECT_EQ(fetch.kind, ImapResponse::Kind::untagged);
  ASSERT_EQ(fetch.literals.size(), 1u);
  EXPECT_EQ(fetch.literals[0], body);  // the tagged-looking line stays inside the literal
  EXPECT_EQ(fetch.text, "2 FETCH (UID 7 RFC822 {" + std::to_string(body.size()) + "})");
  ASSERT_EQ(fetch.literal_ends.size(), 1u);
  // The text is 27 characters long and the marker {56} ends at offset 26, just before the
  // parenthesis.
  EXPECT_EQ(fetch.literal_ends[0], fetch.text.size() - 1);

  EXPECT_EQ(results[2].response.kind, ImapResponse::Kind::continuation);
  EXPECT_EQ(results[2].response.text, "go ahead");

  EXPECT_EQ(results[3].response.kind, ImapResponse::Kind::tagged);
  EXPECT_EQ(results[3].response.tag, "A3");
  EXPECT_EQ(results[3].response.text, "OK FETCH completed");

  EXPECT_FALSE(results[4].ok());
  EXPECT_EQ(results[4].error, "the IMAP server closed the connection");
}

INSTANTIATE_TEST_SUITE_P(Reader, ChunkSizes, ::testing::Values(1, 2, 3, 7, 8192));

TEST(ImapResponseReader, ReadsSeveralLiteralsInOneResponseAndAnEmptyLiteral) {
  // Text resumes right after a literal's last byte, and the line end behind each marker is
  // dropped. The {0} literal still takes a place in the list, which keeps markers and literals
  // paired.
  FakeImapTransport transport("* 1 FETCH (BODY[1] {3}\r\nabc BODY[2] {0}\r\n UID 4)\r\n", 1);
  auto results = read_all(transport);
  ASSERT_TRUE(results[0].ok());
  const ImapResponse& r = results[0].response;
  EXPECT_EQ(r.literals, (std::vector<std::string>{"abc", ""}));
  EXPECT_EQ(r.text, "1 FETCH (BODY[1] {3} BODY[2] {0} UID 4)");
}

TEST(ImapResponseReader, LiteralBytesMayHoldLineEndsAndBraces) {
  // The 10 bytes are {2} (3), CRLF (2), x (1) and two more CRLFs (4); the inner {2} must not start
  // another literal.
  FakeImapTransport transport("* 1 FETCH (RFC822 {10}\r\n{2}\r\nx\r\n\r\n)\r\n", 1);
  auto results = read_all(transport);
  ASSERT_TRUE(results[0].ok());
  EXPECT_EQ(results[0].response.literals[0], "{2}\r\nx\r\n\r\n");
}

TEST(ImapResponseReader, AcceptsBareLineFeeds) {
  FakeImapTransport transport("* OK hi\nA1 OK done\n", 4);
  auto results = read_all(transport);
  EXPECT_EQ(results[0].response.text, "OK hi");
  EXPECT_EQ(results[1].response.tag, "A1");
}

struct FailureCase {
  const char* name;
  std::string bytes;
  std::string error;
};

class ReaderFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReaderFailures, EndsWithAClearErrorAndStaysFailed) {
  ImapReaderLimits limits;
  // These numbers reappear in the expected error texts, so a change here needs the same change
  // there.
  limits.max_line_bytes = 64;
  limits.max_literal_bytes = 100;
  limits.max_literals_per_response = 2;
  limits.max_session_bytes = 300;
  FakeImapTransport transport(GetParam().bytes, 1);
  ImapResponseReader reader(transport, limits);
  ImapReadResult result;
  // The condition does the reading. Ten good responses in a row would leave the error empty and
  // fail the comparison below.
  for (int i = 0; i < 10 && (result = reader.next()).ok(); ++i) {
  }
  EXPECT_EQ(result.error, GetParam().error);
  EXPECT_EQ(reader.next().error, GetParam().error);  // later calls repeat the failure
}

// The literal-size cases go just past the bound of 100: 101 at once, or 60 + 41 = 101 for two
// together. The refused literals' bytes are not in the script, so the error must come from the
// announced size; waiting for the bytes would report a closed connection instead.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderFailures,
    ::testing::Values(
        FailureCase{"closed_mid_literal", "* 1 FETCH (RFC822 {10}\r\nabc",
                    "the IMAP server closed the connection in the middle of a literal"},
        FailureCase{"closed_after_literal", "* 1 FETCH (RFC822 {3}\r\nabc",
                    "the IMAP server closed the connection in the middle of a response"},
        FailureCase{"closed_mid_line", "* OK partial", "the IMAP server closed the connection in the middle of a response"},
        FailureCase{"over_long_line", "* OK " + std::string(200, 'x') + "\r\n",
                    "the IMAP server sent a response line longer than 64 bytes"},
        FailureCase{"over_long_line_without_end", std::string(5000, 'x'),
                    "the IMAP server sent a response line longer than 64 bytes"},
        FailureCase{"literal_over_limit", "* 1 FETCH (RFC822 {101}\r\n",
                    "the IMAP server announced a literal larger than 100 bytes"},
        FailureCase{"literals_together_over_limit", "* 1 FETCH (A {60}\r\n" + std::string(60, 'a') + " B {41}\r\n",
                    "the IMAP server announced a literal larger than 100 bytes"},
        FailureCase{"huge_literal_size", "* 1 FETCH (RFC822 {99999999999999999999}\r\n",
                    "the IMAP server announced a literal larger than 100 bytes"},
        FailureCase{"too_many_literals", "* 1 (A {1}\r\na B {1}\r\nb C {1}\r\nc)\r\n",
                    "the IMAP server sent more than 2 literals in one response"},
        FailureCase{"literal_inside_tag", "{3}\r\nabc OK\r\n", "the IMAP server sent a malformed response line"},
        FailureCase{"tag_without_text", "A1\r\n", "the IMAP server sent a malformed response line"},
        FailureCase{"empty_line", "\r\n", "the IMAP server sent an empty response line"},
        // Responses each within their limits, but more of them than a session may read.
        FailureCase{"session_over_limit", [] {
                      std::string many;
                      // Each response is 24 + 20 + 3 = 47 bytes: six make 282, and the seventh
                      // passes 300.
                      for (int i = 0; i < 10; ++i) many += "* 1 FETCH (RFC822 {20}\r\n" + std::string(20, 'm') + ")\r\n";
                      return many;
                    }(),
                    "the IMAP server sent more than 300 bytes in one session"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImapResponseReader, PassesOnTheTransportsFailure) {
  FakeImapTransport transport("* OK hel", 3);
  transport.fail_at_end("the IMAP server did not answer within 5 seconds");
  ImapResponseReader reader(transport);
  // The transport's own text wins over a complaint about the unfinished line.
  EXPECT_EQ(reader.next().error, "the IMAP server did not answer within 5 seconds");
}

TEST(ImapResponseReader, ReadsNoFurtherThanTheResponseItReturns) {
  // A literal announced as 3 bytes ends exactly there, whatever follows.
  FakeImapTransport transport("* 1 FETCH (RFC822 {3}\r\nabc)\r\nA1 OK done\r\n", 1);
  ImapResponseReader reader(transport);
  ASSERT_TRUE(reader.next().ok());
  // One-byte chunks make this exact: a larger chunk could already have put part of the next
  // response in the reader's buffer. The 12 bytes of the A1 line must still be waiting.
  EXPECT_EQ(transport.unread(), std::string("A1 OK done\r\n").size());
}

TEST(TrailingLiteralSize, FindsOnlyAMarkerThatEndsTheLine) {
  EXPECT_EQ(trailing_literal_size("RFC822 {12}"), 12);
  EXPECT_EQ(trailing_literal_size("{0}"), 0);
  EXPECT_EQ(trailing_literal_size("RFC822 {12} "), -1);
  EXPECT_EQ(trailing_literal_size("{}"), -1);
  EXPECT_EQ(trailing_literal_size("{1a}"), -1);
  EXPECT_EQ(trailing_literal_size("{+5}"), -1);
  EXPECT_EQ(trailing_literal_size("x}"), -1);
  // Eleven digits, one more than are accepted, give -2 rather than -1; the huge_literal_size case
  // above expects an over-long marker to be refused as too large, not taken for plain text.
  EXPECT_EQ(trailing_literal_size("{12345678901}"), -2);
}

}  // namespace
}  // namespace velmora::mailbox
