/*
 * Checks how a raw message becomes the texts the scans read. Most tests build a message as a
 * string, parse it with ParsedMessage::parse and compare the collected text with one worked out by
 * hand or from the size limits. Others look at the headers and extents of oversized messages, or
 * pass strings straight to the quote-dropping functions. The large inputs come from two small
 * generators, and the last part counts character reads to hold the blockquote pass to linear work.
 * The tests share no state, so they can run in any order.
 */
#include "core/mailbox/mail_text.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/mailbox/blockquotes.h"

namespace velmora::mailbox {
namespace {

// Uses EXPECT and not ASSERT because ASSERT cannot be used in a function that returns a value. A
// message that fails to parse is reported and gives an empty text, so the caller's comparison
// still runs.
std::string text_of(const std::string& raw) {
  auto message = ParsedMessage::parse(raw);
  EXPECT_TRUE(message.has_value());
  return message ? collect_mail_text(*message) : std::string();
}

// The expected text has a single line feed between leaves, also where the inner multipart ends and
// the outer one goes on. The line feed before a boundary line belongs to the boundary, so "plain"
// brings none of its own; the one after it comes from the join. The preamble is no part and does
// not appear, while the embedded message appears with its headers.
TEST(CollectMailText, JoinsEveryLeafWithALineFeedWhateverItsType) {
  const std::string raw =
      "From: a@example.org\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b1\"\n\n"
      "preamble is not text\n--b1\nContent-Type: multipart/alternative; boundary=\"b2\"\n\n"
      "--b2\nContent-Type: text/plain; charset=utf-8\n\nplain\n--b2\nContent-Type: text/html\n\n<p>html</p>\n--b2--\n"
      "--b1\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\naGVsbG8gYmluYXJ5\n"
      "--b1\nContent-Type: message/delivery-status\n\nFinal-Recipient: rfc822; x@example.org\n"
      "--b1\nContent-Type: message/rfc822\n\nFrom: inner@example.org\nSubject: inner\n\ninner body\n--b1--\n";
  EXPECT_EQ(text_of(raw),
            "plain\n<p>html</p>\nhello binary\nFinal-Recipient: rfc822; x@example.org\n"
            "From: inner@example.org\nSubject: inner\n\ninner body");
}

TEST(CollectMailText, DecodesTransferEncodingsAndCharacterSets) {
  struct Case {
    const char* name;
    std::string headers;
    std::string body;
    std::string expected;
  };
  // Each case takes a different way to UTF-8. In the first, "=" at a line end is a soft break, so
  // "=E9=" and the next line join as "é !". The undeclared byte E9 is not valid UTF-8 and is read
  // as windows-1252, while undeclared C3 A9 is kept as it is. A charset that has no converter
  // leaves the bytes as they are where they are valid UTF-8.
  const Case cases[] = {
      {"quoted-printable latin-1", "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n",
       "tr=E8s int=E9ress=E9=\n !\n", "tr\xC3\xA8s int\xC3\xA9ress\xC3\xA9 !\n"},
      {"base64 koi8-r", "Content-Type: text/plain; charset=koi8-r\nContent-Transfer-Encoding: base64\n", "8NLJ18XU\n",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"windows-1252", "Content-Type: text/plain; charset=windows-1252\n", "\x93ok\x94 \x80\n",
       "\xE2\x80\x9C" "ok\xE2\x80\x9D \xE2\x82\xAC\n"},
      {"iso-2022-jp", "Content-Type: text/plain; charset=iso-2022-jp\n", "\x1B$B$3$s$K$A$O\x1B(B\n",
       "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\n"},
      {"undeclared 8-bit is windows-1252 unless it is UTF-8", "", "caf\xE9\n", "caf\xC3\xA9\n"},
      {"undeclared UTF-8", "", "caf\xC3\xA9\n", "caf\xC3\xA9\n"},
      {"broken UTF-8 is repaired", "Content-Type: text/plain; charset=utf-8\n", "a\xFF" "b\n", "a\xEF\xBF\xBD" "b\n"},
      {"unknown charset", "Content-Type: text/plain; charset=x-unknown-42\n", "plain ascii\n", "plain ascii\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_of("From: a@example.org\nSubject: s\n" + c.headers + "\n" + c.body), c.expected) << c.name;
}

// Guards the rule that collect and collect_both must stay in step: a change to the joining or
// quoting in one of them shows up here as a difference. The messages cover nested multiparts with
// an embedded message, a declared character set with a quoted line, and an empty body.
TEST(CollectMailText, BothTextsAtOnceEqualEachOnItsOwn) {
  const std::string raws[] = {
      "From: a@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b1\"\n\n"
      "--b1\nContent-Type: multipart/alternative; boundary=\"b2\"\n\n"
      "--b2\nContent-Type: text/plain\n\nreply\n> returned mail\n--b2\nContent-Type: text/html\n\n"
      "<p>reply</p><blockquote>returned mail</blockquote>\n> stays in html\n--b2--\n"
      "--b1\nContent-Type: message/rfc822\n\nFrom: inner@example.org\n\n> inner quote\ninner body\n--b1--\n",
      "From: a@example.org\nContent-Type: text/plain; charset=iso-8859-1\n"
      "Content-Transfer-Encoding: quoted-printable\n\ntr=E8s\n> cit=E9\n",
      "From: a@example.org\n\n",
  };
  for (const std::string& raw : raws) {
    auto message = ParsedMessage::parse(raw);
    // ASSERT stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(message);
    const MailTexts texts = collect_mail_texts(*message);
    EXPECT_EQ(texts.whole, collect_mail_text(*message)) << raw;
    EXPECT_EQ(texts.unquoted, collect_unquoted_mail_text(*message)) << raw;
  }
}

// Adds whole pieces only, so the result can be longer than asked: a two-byte piece with bytes = 3
// gives 4 bytes. The piece must not be empty, or the loop would never end.
std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits. Missing bytes count as
// zero, and digits past the data become "=": for "a", n is 1 and v is 0x610000, which gives 24, 16
// and two pads, "YQ==".
std::string base64_lines(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t line = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    // Nineteen groups of four digits make a line of 76 characters, the longest that MIME allows
    // for base64.
    if (++line == 19) {
      out += '\n';
      line = 0;
    }
  }
  return out + "\n";
}

// A part larger than the limit gives the start of its text, decoded and read in its character set,
// and no more: a cut never leaves half a character, nor turns UTF-8 into another reading.
TEST(CollectMailText, ALargePartGivesTheStartOfItsText) {
  const std::string lines = repeated("line of a large part\n", 3 << 20);
  // The leading "a" puts each "é" at an odd offset. The last byte within the limit, at offset
  // 262143, is therefore a lead byte without its continuation, and the text must end one byte
  // earlier.
  const std::string accents = "a" + repeated("\xC3\xA9", 2 << 20);  // the cut falls inside an "é"
  const std::string inner = "From: inner@example.org\nSubject: inner\n\n" + lines;
  struct Case {
    const char* name;
    std::string headers;
    std::string body;
    std::string expected;
  };
  // The limit counts decoded bytes before the character set is converted, so the result may be
  // longer than the limit. In latin-1, 262144 bytes of E9 become 524288 bytes of UTF-8. In EUC-JP,
  // the 262143 bytes after "a" hold 131071 whole characters of three UTF-8 bytes each, and the odd
  // byte left over is dropped. For the embedded message the limit also counts its own headers.
  const Case cases[] = {
      {"base64", "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n", base64_lines(lines),
       lines.substr(0, leaf_text_limit)},
      {"undeclared UTF-8 cut inside a character", "", accents, accents.substr(0, leaf_text_limit - 1)},
      {"latin-1", "Content-Type: text/plain; charset=iso-8859-1\n", repeated("\xE9", 1 << 20),
       repeated("\xC3\xA9", 2 * leaf_text_limit)},
      {"EUC-JP cut inside a character", "Content-Type: text/plain; charset=euc-jp\n",
       "a" + repeated("\xA4\xA2", 1 << 20), "a" + repeated("\xE3\x81\x82", 3 * ((leaf_text_limit - 1) / 2))},
      {"embedded message",
       "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n",
       "--b\nContent-Type: message/rfc822\n\n" + inner + "--b--\n", inner.substr(0, leaf_text_limit)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = text_of("From: a@example.org\nSubject: s\n" + c.headers + "\n" + c.body);
    // The size is compared on its own, and the texts through EXPECT_TRUE, so that a failure does
    // not print hundreds of kilobytes.
    EXPECT_EQ(text.size(), c.expected.size());
    EXPECT_TRUE(text == c.expected) << "the text is not the start of the part's text";
  }
}

// However many parts a message has, a collected text keeps its first mail_text_limit bytes; the
// parts' texts within it are whole or cut as each alone would be.
TEST(CollectMailText, AMessageOfManyPartsGivesTheStartOfItsText) {
  std::string raw = "From: a@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
  std::string expected;
  for (int i = 0; i < 12; ++i) {
    const std::string part = repeated("part " + std::to_string(i) + " says hello\n> and quotes\n", 300 << 10);
    raw += "--b\nContent-Type: text/plain\n\n" + part + "\n";
    if (i > 0) expected += '\n';
    expected += part.substr(0, leaf_text_limit);
  }
  raw += "--b--\n";
  // Each part is cut to 256 KiB first. Four such parts and three line feeds come to 1048579 bytes,
  // three more than mail_text_limit, so the text ends inside the fourth part. The text is all
  // ASCII, so this plain cut always falls on a character boundary.
  expected.resize(mail_text_limit);

  auto message = ParsedMessage::parse(raw);
  ASSERT_TRUE(message);
  const std::string whole = collect_mail_text(*message);
  EXPECT_EQ(whole.size(), mail_text_limit);
  EXPECT_TRUE(whole == expected) << "the text is not the start of the message's text";
  const MailTexts texts = collect_mail_texts(*message);
  EXPECT_TRUE(texts.whole == whole);
  EXPECT_TRUE(texts.unquoted == collect_unquoted_mail_text(*message));
  // Quotes are dropped after each leaf is cut, so a part gives less here: 18 of every 31 bytes
  // stay, about 152,000 per part. The text then fills up in the seventh part, which is why the
  // message needs more parts than the whole text does.
  EXPECT_EQ(texts.unquoted.size(), mail_text_limit);
  EXPECT_EQ(texts.unquoted.find("> and quotes"), std::string::npos);
  EXPECT_LE(collect_own_unquoted_text(*message).size(), mail_text_limit);
}

// Header names match whatever their case, the first of two equal names wins, a folded value is
// joined with one space, and an absent header gives nullopt, not an empty string.
TEST(ParsedMessage, GivesTheFirstHeaderDecoded) {
  auto message = ParsedMessage::parse(
      "From: =?iso-8859-1?q?Ren=E9?= <rene@example.fr>\nSubject: first\nsubject: second\n"
      "X-Folded: one\n two\nMessage-ID: <id@example.fr>\n\nbody\n");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->header("From"), "Ren\xC3\xA9 <rene@example.fr>");
  EXPECT_EQ(message->header("SUBJECT"), "first");
  EXPECT_EQ(message->header("X-Folded"), "one two");
  EXPECT_EQ(message->header("Message-ID"), "<id@example.fr>");
  EXPECT_EQ(message->header("Date"), std::nullopt);
  EXPECT_FALSE(ParsedMessage::parse("no headers and no body at all"));
}

// A header block of megabytes is parsed from its first and its last lines (where the sender's own
// headers stand, below the trace lines mail gains on its way), with the body after it.
TEST(ParsedMessage, ReadsBothEndsOfAnOverlongHeaderBlockAndTheBodyAfterIt) {
  const std::string trace = repeated("Received: from relay.example.org by mx.example.net; Tue, 1 Jan 2030\n", 2 << 20);
  // One header whose value goes on over continuation lines for 2 MiB. Unfolding turns each line
  // feed and blank into one space, so the value starts with "x yyy".
  const std::string folded = "Subject: x" + repeated("\n yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", 2 << 20);
  struct Case {
    const char* name;
    std::string raw;
    std::string from;
    std::string subject_start;
    std::string text;
  };
  // The CRLF case adds a byte to every trace line, so its cut falls elsewhere and must still
  // respect line ends. The last case has no blank line after the headers, so the block runs to the
  // end of the input and the text is empty.
  const Case cases[] = {
      {"trace lines above the sender's headers",
       trace + "From: Priya <priya@client.example>\nSubject: Re: offer\nMessage-ID: <x@client.example>\n\nThanks.\n",
       "Priya <priya@client.example>", "Re: offer", "Thanks.\n"},
      {"the same with CRLF",
       std::regex_replace(trace, std::regex("\n"), "\r\n") +
           "From: Priya <priya@client.example>\r\nSubject: Re: offer\r\n\r\nThanks.\r\n",
       "Priya <priya@client.example>", "Re: offer", "Thanks.\r\n"},
      {"one header folded over megabytes", "From: a@example.org\n" + folded + "\n\nbody\n", "a@example.org",
       "x yyy", "body\n"},
      {"no body, no last line feed", "From: a@example.org\n" + folded, "a@example.org", "x yyy", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedExtent extent = parsed_extent(c.raw);
    EXPECT_LE(extent.head_end + (extent.body_end - extent.tail_start), max_parsed_header_bytes + 64);
    auto message = ParsedMessage::parse(c.raw);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->header("From"), c.from);
    // An absent Subject becomes an empty string, which fails the check instead of reading an empty
    // optional.
    EXPECT_TRUE(message->header("Subject").value_or("").starts_with(c.subject_start));
    EXPECT_EQ(collect_mail_text(*message), c.text);
  }
}

// A message of thousands of parts is parsed up to its thousandth boundary line.
TEST(ParsedMessage, ParsesTheFirstThousandPartsOfAMessage) {
  std::string raw = "From: a@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    raw += "--b\nContent-Type: text/plain\n\npart " + std::to_string(i) + "\n";
    // Only parts below the boundary limit are expected. The line feed goes before every part but
    // the first, as the collector joins them.
    if (i < static_cast<int>(max_parsed_boundary_lines)) expected += (i > 0 ? "\n" : "") + ("part " + std::to_string(i));
  }
  raw += "--b--\n";
  // A thousand of 5000 parts is a fifth of the message, and slightly less in bytes because the
  // later numbers are longer, so a quarter is a loose upper bound.
  EXPECT_LT(parsed_extent(raw).body_end, raw.size() / 4);
  auto message = ParsedMessage::parse(raw);
  ASSERT_TRUE(message);
  // The last part parsed runs to the cut, its line feed with it.
  const std::string text = collect_mail_text(*message);
  // On failure only the last 40 characters are printed; the min keeps the offset from wrapping
  // below zero when the text is shorter.
  EXPECT_TRUE(text == expected + "\n") << text.substr(text.size() - std::min<std::size_t>(text.size(), 40));
}

TEST(UnquotedText, DropsQuotedLinesAndBlockquotes) {
  // The final line feed leaves an empty last line, which is kept, so the result still ends in a
  // line feed.
  EXPECT_EQ(drop_quoted_lines("mine\n> quoted\n   >> deeper\nmine too\n"), "mine\nmine too\n");
  EXPECT_EQ(drop_quoted_lines("> only"), "");
  // The depth goes 1, 2, 1, 0, so "d" is still inside the outer quote and only "a" and "e" remain.
  // Tag names match in any case, and may be followed by attributes or a blank.
  EXPECT_EQ(drop_blockquotes("a<blockquote>b<BLOCKQUOTE x>c</blockquote>d</Blockquote >e"), "ae");
  EXPECT_EQ(drop_blockquotes("a<blockquotes>b</blockquotes>c"), "a<blockquotes>b</blockquotes>c");
  EXPECT_EQ(drop_blockquotes("keep<blockquote>never closed"), "keep");
  EXPECT_EQ(drop_blockquotes("x</blockquote>y"), "x</blockquote>y");
  EXPECT_EQ(drop_blockquotes("a<blockquote>1</blockquote>b<blockquote>2<blockquote>3</blockquote></blockquote>c"), "abc");
  EXPECT_EQ(drop_blockquotes("a<blockquote>q</blockquote"), "a");  // a close tag without its ">" ends the text
  EXPECT_EQ(drop_blockquotes("a<blockquote>q</blockquote><blockquote>r</blockquote>b</blockquote>c"),
            "ab</blockquote>c");

  // Deep nesting, closed and unclosed, as a long reply chain quotes itself.
  std::string nested = "mine";
  for (int i = 0; i < 20000; ++i) nested += "<blockquote type=\"cite\">level " + std::to_string(i) + "\n";
  EXPECT_EQ(drop_blockquotes(nested), "mine");
  for (int i = 0; i < 20000; ++i) nested += "</blockquote>";
  EXPECT_EQ(drop_blockquotes(nested + "after"), "mineafter");
  // "</blockquote>" has 13 characters, so this removes exactly one close tag. One level stays open
  // and takes "after" with it.
  EXPECT_EQ(drop_blockquotes(nested.substr(0, nested.size() - 13) + "after"), "mine");  // one close short
}

// The HTML as the blockquote pass reads it, counting every character handed out (one at a time or
// copied out in a span).
struct CountingHtml {
  std::string_view text;
  // Mutable because the pass reads through const methods, which must still be able to count.
  mutable std::size_t reads = 0;
  std::size_t size() const { return text.size(); }
  char at(std::size_t i) const {
    ++reads;
    return text[i];
  }
  std::string_view span(std::size_t from, std::size_t count) const {
    const std::string_view out = text.substr(from, count);
    // Counts what was really handed out: substr shortens a span that runs past the end, so a large
    // count does not inflate the total.
    reads += out.size();
    return out;
  }
};

// However deep the nesting, one pass reads each character a bounded number of times: a pass that
// searches again for each level's close tag reads the nested part once per level.
TEST(UnquotedText, DroppingBlockquotesReadsTheInputABoundedNumberOfTimesAtAnyDepth) {
  constexpr int levels = 5000;
  std::string opens, closes;
  for (int i = 0; i < levels; ++i) opens += "<blockquote type=\"cite\">On Monday " + std::to_string(i) + " wrote:\n";
  for (int i = 0; i < levels; ++i) closes += "</blockquote>\n";
  std::string stray_closes;
  for (int i = 0; i < levels; ++i) stray_closes += "</blockquote>";
  std::string unfinished_closes;
  for (int i = 0; i < levels; ++i) unfinished_closes += "<blockquote>x</blockquote";
  std::string lone_brackets(40000, '<');
  struct Case {
    const char* name;
    std::string html;
    std::string expected;
  };
  // In the closed case, only the line feed after the last close tag lies outside all quotes, hence
  // "\nafter". Each entry of closes is 14 characters with its line feed, so substr(14) leaves one
  // level open. Close tags with nothing open are ordinary text and stay, as do brackets that start
  // no tag.
  const Case cases[] = {
      {"nested and closed", "<p>mine</p>" + opens + closes + "after", "<p>mine</p>\nafter"},
      {"nested, never closed", "<p>mine</p>" + opens, "<p>mine</p>"},
      {"nested, one close short", "<p>mine</p>" + opens + closes.substr(14) + "after", "<p>mine</p>"},
      {"closed, then stray closes", "a" + opens + closes + stray_closes + "b", "a\n" + stray_closes + "b"},
      {"close tags run into the next tag", "a" + unfinished_closes, "a"},
      {"brackets that open no tag", "a" + lone_brackets + "b", "a" + lone_brackets + "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingHtml html{c.html};
    EXPECT_EQ(drop_blockquotes_of(html), c.expected);
    // The bound depends on the length alone and not on the depth, so a pass that reads the nested
    // part once per level would exceed it by far at 5000 levels. Counting reads instead of time
    // gives the same result on every machine.
    EXPECT_LE(html.reads, 4 * c.html.size()) << "characters read for " << c.html.size() << " in the input";
    EXPECT_EQ(drop_blockquotes(c.html), c.expected);
  }
}

// The same quoted words leave the plain part as a ">" line and the HTML part as a blockquote
// element. The HTML line that begins with ">" must stay, since in HTML it marks no quote.
TEST(UnquotedText, AppliesBlockquotesToHtmlAndQuotedLinesToOtherParts) {
  auto message = ParsedMessage::parse(
      "From: a@example.org\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"b\"\n\n"
      "--b\nContent-Type: text/plain\n\nreply\n> returned mail\n--b\nContent-Type: text/html\n\n"
      "<p>reply</p><blockquote>returned mail</blockquote>\n> stays in html\n--b--\n");
  ASSERT_TRUE(message);
  EXPECT_EQ(collect_unquoted_mail_text(*message), "reply\n<p>reply</p>\n> stays in html");
}

}  // namespace
}  // namespace velmora::mailbox
