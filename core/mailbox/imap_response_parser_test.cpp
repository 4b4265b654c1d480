/*
 * Checks how server responses become FETCH data, statuses, EXISTS counts and UIDVALIDITY numbers.
 * The FETCH tests go through parse(), which sends raw bytes through a real ImapResponseReader
 * first, because the parser depends on the literals and positions recorded there. The other tests
 * pass plain text without the "* " prefix and the line end, which the reader strips.
 */
#include "core/mailbox/imap_response_parser.h"

#include <gtest/gtest.h>

#include "core/mailbox/fake_imap_transport.h"

namespace velmora::mailbox {
namespace {

// Reads one response from raw server bytes and parses it as a FETCH.
FetchParseResult parse(const std::string& bytes) {
  FakeImapTransport transport(bytes, 5);
  ImapResponseReader reader(transport);
  ImapReadResult read = reader.next();
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
  // result cannot do. After a failed read the parsing still goes on.
  EXPECT_TRUE(read.ok()) << read.error;
  return parse_fetch_response(read.response);
}

TEST(ParseFetchResponse, ReadsUidAndBodyInEitherOrderBesideOtherItems) {
  auto a = parse("* 12 FETCH (UID 345 RFC822 {5}\r\nhello)\r\n");
  ASSERT_TRUE(a.ok()) << a.error;
  EXPECT_TRUE(a.is_fetch);
  EXPECT_EQ(a.message.sequence, 12u);
  EXPECT_EQ(a.message.uid, 345u);
  EXPECT_EQ(a.message.rfc822, "hello");

  // Keywords are in mixed case and other items surround the wanted ones. The parser has to pass a
  // flag list, a quoted date, a section with spaces and a list of strings, and use up the {4}
  // literal without taking it for the body.
  auto b = parse(
      "* 3 fetch (FLAGS (\\Seen \\Recent) RFC822 {2}\r\nhi INTERNALDATE \"17-Jul-1996 02:44:25 -0700\" "
      "BODY[HEADER.FIELDS (FROM TO)]<0> {4}\r\nabcd BODYSTRUCTURE (\"text\" \"plain\" NIL NIL NIL \"7bit\" 2 1) "
      "uid 9)\r\n");
  ASSERT_TRUE(b.ok()) << b.error;
  EXPECT_EQ(b.message.uid, 9u);
  EXPECT_EQ(b.message.rfc822, "hi");  // the later literal belongs to another item
}

TEST(ParseFetchResponse, TakesQuotedAndNilBodies) {
  auto quoted = parse("* 1 FETCH (RFC822 \"a \\\"b\\\" \\\\ c\" UID 2)\r\n");
  ASSERT_TRUE(quoted.ok());
  EXPECT_EQ(quoted.message.rfc822, "a \"b\" \\ c");
  auto nil = parse("* 1 FETCH (UID 2 RFC822 NIL)\r\n");
  ASSERT_TRUE(nil.ok());
  EXPECT_FALSE(nil.message.rfc822.has_value());
  // A missing RFC822 item leaves the body empty just as NIL does, so the result does not tell the
  // two apart.
  auto flags_only = parse("* 4 FETCH (FLAGS (\\Seen))\r\n");
  ASSERT_TRUE(flags_only.ok());
  EXPECT_FALSE(flags_only.message.uid.has_value());
  EXPECT_FALSE(flags_only.message.rfc822.has_value());
}

TEST(ParseFetchResponse, IgnoresResponsesThatAreNoFetch) {
  // The last line has the keyword but no number before it, which makes it another kind of response
  // and not a malformed FETCH.
  for (const char* line : {"* 5 EXISTS\r\n", "* OK [UIDNEXT 5] next\r\n", "* 2 EXPUNGE\r\n", "* FETCH x\r\n"}) {
    auto r = parse(line);
    EXPECT_FALSE(r.is_fetch) << line;
    EXPECT_TRUE(r.ok()) << line;
  }
}

TEST(ParseFetchResponse, RefusesMalformedFetchResponses) {
  // Every line begins with a number and FETCH, so is_fetch has to be true beside the error. The
  // numbers sit at the edges: 0 is neither a sequence number nor a UID, 4294967296 is one past 32
  // bits, and 99999999999 has eleven digits.
  const char* cases[] = {
      "* 1 FETCH\r\n",
      "* 1 FETCH UID 2\r\n",
      "* 1 FETCH (UID 2\r\n",
      "* 1 FETCH (UID)\r\n",
      "* 1 FETCH (UID 0)\r\n",
      "* 1 FETCH (UID 4294967296)\r\n",
      "* 1 FETCH (UID abc)\r\n",
      "* 0 FETCH (UID 3)\r\n",
      "* 99999999999 FETCH (UID 3)\r\n",
      "* 1 FETCH (RFC822 (a b))\r\n",
      "* 1 FETCH (RFC822 \"unterminated)\r\n",
      "* 1 FETCH (RFC822 \"bad \\q escape\")\r\n",
      "* 1 FETCH (RFC822 {5} UID 3)\r\n",  // a brace text that is no literal
      "* 1 FETCH (UID 3) trailing\r\n",
      "* 1 FETCH (BODY[HEADER {2}\r\nab)\r\n",
  };
  // The 70 nested lists are balanced and otherwise well formed, so the parser's depth limit of 64
  // is what refuses them.
  const std::string deep = "* 1 FETCH (X " + std::string(70, '(') + "a" + std::string(70, ')') + ")\r\n";
  std::vector<std::string> all(std::begin(cases), std::end(cases));
  all.push_back(deep);
  for (const std::string& line : all) {
    auto r = parse(line);
    EXPECT_TRUE(r.is_fetch) << line;
    EXPECT_EQ(r.error, "the IMAP server sent a malformed FETCH response") << line;
  }
}

TEST(ParseStatus, ReadsTheStatusWordWithoutRegardToCase) {
  EXPECT_EQ(parse_status("OK [READ-ONLY] done").kind, ImapStatus::Kind::ok);
  EXPECT_EQ(parse_status("ok").kind, ImapStatus::Kind::ok);
  EXPECT_EQ(parse_status("No [AUTHENTICATIONFAILED] Authentication failed.").kind, ImapStatus::Kind::no);
  EXPECT_EQ(parse_status("No [AUTHENTICATIONFAILED] Authentication failed.").text,
            "[AUTHENTICATIONFAILED] Authentication failed.");
  EXPECT_EQ(parse_status("BAD syntax").kind, ImapStatus::Kind::bad);
  EXPECT_EQ(parse_status("PREAUTH welcome").kind, ImapStatus::Kind::preauth);
  EXPECT_EQ(parse_status("BYE shutting down").kind, ImapStatus::Kind::bye);
  // The whole word has to match; a shared beginning is not enough.
  EXPECT_EQ(parse_status("OKAY").kind, ImapStatus::Kind::other);
  EXPECT_EQ(parse_status("").kind, ImapStatus::Kind::other);
}

TEST(ParseExists, ReadsOnlyAWholeExistsResponse) {
  EXPECT_EQ(parse_exists("24 EXISTS"), 24u);
  EXPECT_EQ(parse_exists("0 exists"), 0u);
  // The largest 32-bit value, followed by the first one that no longer fits.
  EXPECT_EQ(parse_exists("4294967295 EXISTS"), 4294967295u);
  EXPECT_EQ(parse_exists("4294967296 EXISTS"), std::nullopt);
  EXPECT_EQ(parse_exists("24 RECENT"), std::nullopt);
  EXPECT_EQ(parse_exists("x EXISTS"), std::nullopt);
  EXPECT_EQ(parse_exists("24 EXISTS more"), std::nullopt);
}

TEST(ParseUidValidity, ReadsTheCodeOfAnOkResponseOnly) {
  // A result needs an OK status, the right code name, a number within 32 bits and the closing
  // bracket; each case that gives nothing breaks one of these.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"OK [UIDVALIDITY 3857529045] UIDs valid", 3857529045u},
      {"ok [uidvalidity 7]", 7u},
      {"OK [UIDNEXT 4392] Predicted next UID", std::nullopt},
      {"NO [UIDVALIDITY 7] no", std::nullopt},
      {"OK [UIDVALIDITY 4294967296] too large", std::nullopt},
      {"OK [UIDVALIDITY x]", std::nullopt},
      {"OK [UIDVALIDITY 7", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_uid_validity(text), expected) << text;
}

}  // namespace
}  // namespace velmora::mailbox
