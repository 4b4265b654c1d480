/*
 * Checks composed messages in two ways. The fixture tests build a message from an input, read the
 * wire bytes back with an independent MIME parser and compare headers, parts, attachment digests
 * and refusal texts. The writer tests bypass the random stamp: they give GMime's writer and the
 * direct writer the same date, Message-ID and boundaries and require identical bytes wherever the
 * direct writer accepts the input. They also count how often it accepts, since a direct writer
 * that declined everything would otherwise pass unnoticed.
 */
#include "core/mail/message_composer.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <fstream>

#include "core/mail/mime_inspection.h"

namespace velmora::mail {
namespace {

namespace fs = std::filesystem;
using commands::Json;

std::string sha256_hex(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// Drops a CR only when an LF follows, so a lone CR survives and shows up in a comparison:
// "a\r\nb\rc" becomes "a\nb\rc".
std::string crlf_to_lf(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// Gives each test a temporary directory of its own for attachment files, removed with its contents
// afterwards.
class smtpComposer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/velmora-compose.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write_file(const std::string& name, const std::string& data) {
    const fs::path path = dir_ / name;
    // Binary mode keeps the bytes as given, and the temporary stream is closed at the end of this
    // statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << data;
    return path.string();
  }

  // The subject has blanks around it and the text has blank lines at both ends, because the first
  // is trimmed and the second is not. The non-ASCII names and subject send this input to GMime's
  // writer, as the direct writer declines them.
  static SmtpTestEmailInput input() {
    SmtpTestEmailInput in;
    in.fields.from_name = "Zo\u00eb Ad\u00e9la\u00efde";
    in.fields.from_email = "zoe@example.com";
    in.fields.to_name = "\u5c71\u7530 \u592a\u90ce";
    in.fields.to_email = "taro@example.jp";
    in.fields.subject = "  Caf\u00e9 \u2615 \u2014 your weekly digest  ";
    in.fields.plain_text = "\n\nHello \u00e9l\u00e8ve,\nline two\n\n";
    in.fields.html = std::nullopt;
    return in;
  }

  // Composes, then reads the result back with Python's parser.
  Json compose_and_read(const SmtpTestEmailInput& in, ComposedMessage* out = nullptr) {
    auto message = build_test_message(in);
    // This and the checks below are EXPECT because ASSERT needs a function returning void. A
    // failure is passed on as a null Json, which callers must test before they read any part. The
    // streamed error() is evaluated only when the check fails.
    EXPECT_TRUE(message.has_value()) << message.error();
    if (!message) return nullptr;
    if (out) *out = *message;
    Json summary = testing::summarize_mime(message->wire);
    EXPECT_FALSE(summary.is_null()) << "the Python reader failed";
    if (summary.is_null()) return nullptr;
    // From here on come the rules that every message read through this helper must meet, whatever
    // the calling test looks at: no parser defects, no bare LF, 7-bit bytes, and lines of at most
    // 78 characters.
    EXPECT_EQ(summary["defects"], Json::array()) << summary["defects"].dump();
    EXPECT_EQ(summary["bareLineFeeds"], 0);
    EXPECT_FALSE(summary["eightBit"].get<bool>()) << "the message must be 7-bit clean";
    EXPECT_LE(summary["maxLineLength"].get<int>(), 78);
    return summary;
  }

  static std::vector<std::string> types(const Json& summary) {
    std::vector<std::string> out;
    for (const auto& part : summary["parts"]) out.push_back(part["contentType"]);
    return out;
  }

  fs::path dir_;
};

TEST_F(smtpComposer, TextOnlyMessageHasTheHeadersAndAnAlternativeContainer) {
  ComposedMessage composed;
  Json summary = compose_and_read(input(), &composed);
  ASSERT_FALSE(summary.is_null());

  EXPECT_EQ(composed.envelope_from, "zoe@example.com");
  EXPECT_EQ(composed.envelope_to, "taro@example.jp");
  // A message without HTML still gets the alternative container, with the text as its single
  // child.
  EXPECT_EQ(types(summary), (std::vector<std::string>{"multipart/alternative", "text/plain"}));

  const Json& decoded = summary["decoded"];
  EXPECT_EQ(decoded["subject"], "Caf\u00e9 \u2615 \u2014 your weekly digest");
  EXPECT_EQ(decoded["from"], "Zo\u00eb Ad\u00e9la\u00efde <zoe@example.com>");
  EXPECT_EQ(decoded["to"], "\u5c71\u7530 \u592a\u90ce <taro@example.jp>");
  EXPECT_TRUE(decoded["reply-to"].is_null());
  EXPECT_EQ(decoded["mime-version"], "1.0");
  ASSERT_TRUE(decoded["date"].is_string());
  EXPECT_FALSE(decoded["date"].get<std::string>().empty());
  // Non-ASCII names and subject travel as encoded words.
  std::string raw_subject = summary["rawHeaders"]["subject"];
  // The charset of an encoded word is case-insensitive, so the header is lowered before the
  // search. The cast to unsigned char matters because tolower is undefined for negative values.
  for (char& c : raw_subject) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(raw_subject.find("=?utf-8?"), std::string::npos) << raw_subject;

  const Json& text = summary["parts"][1];
  EXPECT_EQ(text["charset"], "utf-8");
  EXPECT_NE(composed.wire.find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << composed.wire;
  // The wire carries CR LF, hence the conversion before comparing. Blank lines at the ends must
  // survive: trimming is used to decide whether the text is empty, not to change it.
  EXPECT_EQ(crlf_to_lf(text["text"]), "\n\nHello \u00e9l\u00e8ve,\nline two\n\n");  // not trimmed
}

TEST_F(smtpComposer, HtmlIsTrimmedAndBlankHtmlLeavesTheTextPartAlone) {
  auto in = input();
  in.fields.html = "  \n<p>Caf\u00e9</p>\n\t ";
  in.fields.reply_to_email = "  replies@example.com ";
  Json summary = compose_and_read(in);
  ASSERT_FALSE(summary.is_null());
  EXPECT_EQ(types(summary), (std::vector<std::string>{"multipart/alternative", "text/plain", "text/html"}));
  EXPECT_EQ(crlf_to_lf(summary["parts"][2]["text"]), "<p>Caf\u00e9</p>");
  EXPECT_EQ(summary["parts"][2]["charset"], "utf-8");
  EXPECT_EQ(summary["decoded"]["reply-to"], "replies@example.com");

  // Blank values count as absent: no HTML part and no Reply-To header, rather than an empty one or
  // a refusal.
  in.fields.html = " \n\t ";
  in.fields.reply_to_email = "   ";
  // A long plain ASCII line is still folded within 78 characters (compose_and_read checks).
  in.fields.plain_text = "Intro\n" + std::string(300, 'x') + "\n" + std::string(120, 'y');
  summary = compose_and_read(in);
  ASSERT_FALSE(summary.is_null());
  EXPECT_EQ(types(summary), (std::vector<std::string>{"multipart/alternative", "text/plain"}));
  EXPECT_TRUE(summary["decoded"]["reply-to"].is_null());
  // The breaks inserted to keep lines short are quoted-printable soft breaks, which decoding
  // removes, so the long lines come back whole.
  EXPECT_EQ(crlf_to_lf(summary["parts"][1]["text"]), "Intro\n" + std::string(300, 'x') + "\n" + std::string(120, 'y'));
}

TEST_F(smtpComposer, AttachmentsFollowTheAlternativePartInsideMixed) {
  std::string binary;
  // 7919 is odd, so the low byte runs through all 256 values in every 256 steps. The file
  // therefore holds NUL, CR and LF, and any line-end conversion would change its digest.
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 7919) & 0xff);
  const std::string csv = "name,city\nAnn,K\u00f6ln\n";
  auto in = input();
  in.fields.html = "<b>hi</b>";
  // The declared size of 1 is not the length of these files; the digests below still expect the
  // full contents. The last three types are empty, malformed and split by a line break, and each
  // must fall back to application/octet-stream.
  in.fields.attachments = {
      {"1", "r\u00e9sum\u00e9 2024.pdf", write_file("a.bin", binary), 1, "application/pdf"},
      {"2", "list.csv", write_file("b.csv", csv), 1, "text/csv; charset=utf-8"},
      {"3", "blank-type.dat", write_file("c", "x"), 1, ""},
      {"4", "odd-type.dat", write_file("d", "y"), 1, "not a type"},
      {"5", "evil\r\nX-Injected: 1.txt", write_file("e", "z"), 1, "text/plain\r\nX-Injected: 1"},
  };
  Json summary = compose_and_read(in);
  ASSERT_FALSE(summary.is_null());
  // Containers are listed before their children: the alternative part with text and HTML comes
  // first inside the mixed one, then the attachments in input order.
  EXPECT_EQ(types(summary), (std::vector<std::string>{"multipart/mixed", "multipart/alternative", "text/plain",
                                                      "text/html", "application/pdf", "text/csv",
                                                      "application/octet-stream", "application/octet-stream",
                                                      "application/octet-stream"}));
  const Json& parts = summary["parts"];
  EXPECT_EQ(parts[4]["filename"], "r\u00e9sum\u00e9 2024.pdf");
  EXPECT_EQ(parts[4]["disposition"], "attachment");
  EXPECT_EQ(parts[4]["transferEncoding"], "base64");
  EXPECT_EQ(parts[4]["sha256"], sha256_hex(binary));
  EXPECT_EQ(parts[5]["filename"], "list.csv");
  EXPECT_EQ(parts[5]["charset"], "utf-8");
  EXPECT_EQ(parts[5]["sha256"], sha256_hex(csv));
  EXPECT_EQ(parts[6]["filename"], "blank-type.dat");
  EXPECT_EQ(parts[7]["filename"], "odd-type.dat");
  // CR LF in the name is folded into one space, so the rest stays part of the file name.
  EXPECT_EQ(parts[8]["filename"], "evil X-Injected: 1.txt");
  EXPECT_EQ(summary["rawHeaders"].count("x-injected"), 0u);
  for (const auto& name : summary["headerNames"]) EXPECT_NE(name, "X-Injected");
  // The Message-ID and both boundaries are distinct random pieces of 24 URL-safe characters.
  const std::regex piece("[A-Za-z0-9_-]{24}");
  const std::string mixed = parts[0]["boundary"], alternative = parts[1]["boundary"];
  const std::string id = summary["messageId"];
  // The lengths are checked first because the substr calls below throw when they start past the
  // end. The Message-ID is read with its brackets: position 0 is "<", the piece takes 1 to 24, and
  // the domain starts with "@" at 25.
  ASSERT_TRUE(mixed.starts_with("=_") && alternative.starts_with("=_") && id.size() > 26) << mixed << alternative << id;
  EXPECT_TRUE(std::regex_match(mixed.substr(2), piece)) << mixed;
  EXPECT_TRUE(std::regex_match(alternative.substr(2), piece)) << alternative;
  EXPECT_TRUE(std::regex_match(id.substr(1, 24), piece)) << id;
  EXPECT_EQ(id.substr(25), "@example.com>");
  // The three pieces are cut from one random draw, so overlapping or repeated slices would show up
  // here as equal text.
  EXPECT_NE(mixed, alternative);
  EXPECT_EQ(mixed.find(id.substr(1, 24)), std::string::npos);
  EXPECT_EQ(alternative.find(id.substr(1, 24)), std::string::npos);
  // Boundaries are random: two messages never share one.
  Json again = compose_and_read(in);
  ASSERT_FALSE(again.is_null());
  EXPECT_NE(again["parts"][0]["boundary"], parts[0]["boundary"]);
}

TEST_F(smtpComposer, LineBreaksInSubjectAndNamesCannotAddHeaders) {
  auto in = input();
  in.fields.subject = "Hello\r\nBcc: victim@example.com\nX-Evil: yes";
  in.fields.from_name = "Ann\r\nX-From-Evil: 1";
  in.fields.to_name = "Bob\nX-To-Evil: 1";
  Json summary = compose_and_read(in);
  ASSERT_FALSE(summary.is_null());
  // CR LF and a lone LF each become a single space, and the would-be headers remain plain subject
  // text.
  EXPECT_EQ(summary["decoded"]["subject"], "Hello Bcc: victim@example.com X-Evil: yes");
  for (const char* header : {"bcc", "x-evil", "x-from-evil", "x-to-evil"})
    EXPECT_EQ(summary["rawHeaders"].count(header), 0u) << header;
  // The name is quoted because a colon may not stand in an unquoted display name.
  EXPECT_EQ(summary["decoded"]["from"], "\"Ann X-From-Evil: 1\" <zoe@example.com>");
}

TEST_F(smtpComposer, RefusesInTheDocumentedOrder) {
  struct Case {
    // Each change is applied to a fresh valid input. Several cases carry a second, later fault to
    // prove the order: subject, plain text, sender, recipient, reply-to, then attachments.
    std::function<void(SmtpTestEmailInput&)> change;
    std::string expected;
  };
  const std::string missing = (dir_ / "missing.pdf").string();
  const Case cases[] = {
      {[](auto& in) { in.fields.subject = " \t\u00a0"; }, "The test email subject is required."},
      {[](auto& in) {
         in.fields.subject = " ";
         in.fields.plain_text = "";
       },
       "The test email subject is required."},
      {[](auto& in) { in.fields.plain_text = "\n \n"; }, "The test email plain-text content is required."},
      {[](auto& in) {
         in.fields.from_email = "not-an-address";
         in.fields.to_email = "also bad";
       },
       "Invalid sender email address: Missing domain or user"},
      {[&](auto& in) {
         in.fields.to_email = "bad@@example.com";
         // The missing file must not be mentioned: attachments are looked at after all addresses
         // have been accepted.
         in.fields.attachments = {{"1", "gone.pdf", missing, 1, "application/pdf"}};
       },
       "Invalid recipient email address: Invalid email user"},
      {[&](auto& in) {
         in.fields.reply_to_email = "reply@";
         in.fields.attachments = {{"1", "gone.pdf", missing, 1, "application/pdf"}};
       },
       "Invalid reply-to email address: Missing domain or user"},
      {[&](auto& in) { in.fields.attachments = {{"1", "gone.pdf", missing, 1, "application/pdf"}}; },
       "Attachment 'gone.pdf' is no longer available at its saved location."},
      // A kernel pseudo file that calls itself regular (reading it would fail) is refused by the check.
      {[](auto& in) { in.fields.attachments = {{"1", "mem", "/proc/self/mem", 1, "application/octet-stream"}}; },
       "Attachment 'mem' is not a readable file."},
  };
  for (const auto& c : cases) {
    auto in = input();
    c.change(in);
    auto message = build_test_message(in);
    ASSERT_FALSE(message.has_value()) << c.expected;
    EXPECT_EQ(message.error(), c.expected);
  }
}

// The Date header is in the local time zone, which follows a change of TZ at once although the
// zone is kept between messages.
TEST_F(smtpComposer, DateFollowsTheLocalTimeZone) {
  const char* saved = std::getenv("TZ");
  // The value is copied because the setenv calls below may invalidate the pointer that getenv
  // returned.
  const std::optional<std::string> original = saved ? std::optional<std::string>(saved) : std::nullopt;
  auto date_of = [](const std::string& wire) {
    const auto start = wire.find("Date: ");
    return start == std::string::npos ? std::string() : wire.substr(start + 6, wire.find("\r\n", start) - start - 6);
  };
  // POSIX zone strings count hours west of UTC, so JST-9 means +0900 and EST5 means -0500. Going
  // back to the first zone catches a kept zone that was not replaced.
  for (auto [zone, offset] : {std::pair{"JST-9", "+0900"}, std::pair{"EST5", "-0500"}, std::pair{"JST-9", "+0900"}}) {
    ::setenv("TZ", zone, 1);
    // The first message after a change reads the zone again; the second normally uses the kept
    // one, and both must show the same offset.
    for (int i = 0; i < 2; ++i) {
      auto message = build_test_message(input());
      ASSERT_TRUE(message.has_value()) << message.error();
      const std::string date = date_of(message->wire);
      EXPECT_TRUE(date.ends_with(offset)) << zone << ": " << date;
    }
  }
  // TZ belongs to the whole process and the composer reads it for every message, so the earlier
  // state is put back, including being unset.
  if (original)
    ::setenv("TZ", original->c_str(), 1);
  else
    ::unsetenv("TZ");
}

TEST_F(smtpComposer, MimeTypeCheck) {
  // The accepted forms include a quoted parameter value, no blank after the semicolon, and a
  // trailing semicolon with nothing behind it.
  for (const char* valid : {"application/pdf", "text/plain; charset=utf-8", "image/svg+xml",
                            "text/plain;charset=\"utf-8\"", "application/vnd.ms-excel;", "x-custom/x-thing"})
    EXPECT_TRUE(is_valid_mime_type(valid)) << valid;
  for (const char* invalid : {"", "pdf", "text/", "/plain", "text/plain extra", "text/pl ain", "text/plain; =x",
                              "text/plain; a", "text/plain\r\nX: y", "t\u00e9xt/plain"})
    EXPECT_FALSE(is_valid_mime_type(invalid)) << invalid;
}

}  // namespace
}  // namespace velmora::mail

namespace velmora::mail {
namespace {

// One input written by GMime's object tree and by the direct writer with the same date, Message-ID
// and boundaries. Returns whether the direct writer took it; where it did, the bytes must be GMime's.
bool same_both_ways(const SmtpTestEmailInput& in, GDateTime* date, const std::string& label) {
  MessageStamp stamp;
  stamp.date = date;
  // The part after "@" is the sender's domain, as in build_test_message.
  stamp.message_id = "fixed-id_-0123456789abcde@" + in.fields.from_email.substr(in.fields.from_email.find('@') + 1);
  stamp.alternative_boundary = "=_alt-0123456789_abcdefghijk";
  stamp.mixed_boundary = "=_mix-0123456789_abcdefghijk";
  WrittenBothWays written = write_both_ways(in, stamp);
  EXPECT_TRUE(written.gmime.has_value()) << label << ": " << written.gmime.error();
  // False means that there was nothing to compare. A byte mismatch is reported by the check below
  // but still returns true, because the caller counts accepted inputs, not equal ones.
  if (!written.gmime || !written.direct) return false;
  EXPECT_EQ(*written.direct, written.gmime->wire) << label;
  return true;
}

// Short printable ASCII without attachments, which the direct writer accepts; tests change single
// fields to move towards or past its limits.
SmtpTestEmailInput common_input() {
  SmtpTestEmailInput in;
  in.fields.from_name = "Velmora Sender";
  in.fields.from_email = "sender@velmora.test";
  in.fields.to_name = "Recipient";
  in.fields.to_email = "recipient@example.test";
  in.fields.subject = "A monthly note";
  in.fields.plain_text = "Hello,\nthe note of this month.\n";
  in.fields.html = "<p>Hello,</p><p>the note of this month.</p>";
  return in;
}

struct Zone {
  GTimeZone* zone;
  explicit Zone(const char* id) : zone(g_time_zone_new_identifier(id)) {}
  // Dates made from the zone hold their own reference, so they are released separately.
  ~Zone() { g_time_zone_unref(zone); }
};

// The direct writer must give GMime's bytes for every shape it takes: headers, names that need
// quoting, lengths at the folding limit, dates in zones east and west, unencoded and
// quoted-printable text parts.
TEST(composerWriters, TheDirectWriterWritesWhatGMimeWrites) {
  Zone utc("UTC"), east("+05:45"), west("-03:30");
  // The dates exercise zero padding (07:03:09), the last month of the year and a leap day. The
  // offsets have minutes on both sides of UTC: 345 minutes east is written +0545, 210 minutes west
  // -0330.
  GDateTime* dates[] = {g_date_time_new(utc.zone, 2026, 1, 5, 7, 3, 9),
                        g_date_time_new(east.zone, 2027, 12, 31, 23, 59, 59),
                        g_date_time_new(west.zone, 2028, 2, 29, 0, 0, 0)};
  int direct = 0, total = 0;
  // Writes one input once per date, so each call adds three to the total. With must_be_direct a
  // refusal by the direct writer is a failure; without it the refusal is merely counted, while the
  // bytes are still compared whenever it accepts.
  auto check = [&](const SmtpTestEmailInput& in, const std::string& label, bool must_be_direct) {
    for (GDateTime* date : dates) {
      ++total;
      const bool taken = same_both_ways(in, date, label);
      if (must_be_direct) EXPECT_TRUE(taken) << label;
      direct += taken;
    }
  };

  check(common_input(), "common", true);
  {
    auto in = common_input();
    in.fields.html = std::nullopt;
    check(in, "no HTML", true);
    in.fields.html = "  \n ";
    check(in, "blank HTML", true);
  }
  {
    auto in = common_input();
    // An empty name has to leave the input check as no name at all: simple_display_name refuses an
    // empty one, and the direct writer would then decline.
    in.fields.from_name = "";
    in.fields.to_name = std::nullopt;
    in.fields.reply_to_email = "replies@velmora.test";
    check(in, "bare addresses and Reply-To", true);
  }
  // Every printable ASCII character inside a display name and inside the subject.
  for (char c = 0x20; c < 0x7f; ++c) {
    auto in = common_input();
    // Acceptance is not required here because a blank as the character makes runs of blanks, which
    // the direct writer leaves to GMime.
    in.fields.from_name = std::string("Ann ") + c + "x Lee";
    in.fields.to_name = std::string("B") + c + c + "b";
    in.fields.subject = std::string("Subject ") + c + " and" + c + "more";
    check(in, std::string("character '") + c + "'", false);
  }
  for (const char* name : {"Ann \"The Boss\" O'Neil", "Smith & Sons\\", "J. R. Doe", "Doe, Jane", "a\\\"b",
                           "(comment)", "<angle>", "user@host", "semi;colon", "[bracket]"}) {
    auto in = common_input();
    in.fields.from_name = name;
    in.fields.to_name = name;
    check(in, std::string("name ") + name, false);
  }
  // Header lengths on both sides of the folding limit.
  for (std::size_t n = 40; n <= 90; ++n) {
    auto in = common_input();
    std::string words;
    while (words.size() < n) words += words.empty() ? "word" : " word";
    // Cutting to n can leave a blank at the end, as it does for n = 40. It is replaced because
    // trimming would otherwise shorten the subject below the length under test.
    words.resize(n);
    if (words.back() == ' ') words.back() = 'x';
    in.fields.subject = words;
    // "Subject: " takes 9 characters, so the direct writer's limit of 78 is reached at n = 69 and
    // exceeded at 70. The From line is n + 8 characters long and the To line n + 4, so their
    // limits fall at 70 and 74. Starting at 40 keeps these unsigned subtractions from wrapping.
    in.fields.from_name = words.substr(0, n - 20);
    in.fields.to_name = words.substr(0, n - 25);
    check(in, "length " + std::to_string(n), false);
  }
  // Text parts: line lengths around 76 and 78, trailing blanks, tabs, "From " and "." lines, "=",
  // CR LF and lone CR line ends, long lines for quoted-printable soft breaks.
  const std::string texts[] = {
      std::string(76, 'a') + "\n" + std::string(77, 'b') + "\n" + std::string(78, 'c') + "\n",
      std::string(79, 'd') + "\nshort\n",
      "trailing blank \ntrailing tab\t\n" + std::string(90, 'e') + " \n",
      "From the start\n.\n..dots\nx=y and =3D\n" + std::string(100, '=') + "\n",
      "crlf\r\nlone cr\rend",
      "\ttabbed " + std::string(200, 'f') + "\tend",
      std::string(300, 'g'),
      "a\n\n\n",
      "no line end at all",
      std::string(75, 'h') + " " + std::string(10, 'i') + "\n" + std::string(73, 'j') + "  \n",
      "<html><body>" + std::string(500, 'k') + "</body></html>",
      std::string(74, 'l') + "=\n" + std::string(75, 'm') + "=" + std::string(5, 'n') + "\n",
      // Text beyond ASCII: quoted-printable when little of it is 8-bit, Base64 when much is or
      // when it holds a NUL; control characters that stay 7-bit.
      "Caf\u00e9 \u2615 \u2014 d\u00e9j\u00e0 vu\n" + std::string(60, 'o') + "\u00e9\n",
      "\u5c71\u7530 \u592a\u90ce\u3055\u3093\u3001\u3053\u3093\u306b\u3061\u306f\n",
      std::string("nul\0inside", 10),
      "bell\x07 and delete\x7f\n",
      "<p>\u00a0\u2019quoted\u2019 " + std::string(120, 'p') + "\u00e9</p>",
  };
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    auto in = common_input();
    in.fields.plain_text = texts[i];
    // The HTML takes the text three places further on, wrapping at the end, so every entry is used
    // in both parts and the two parts of a message differ.
    in.fields.html = texts[(i + 3) % std::size(texts)];
    check(in, "text " + std::to_string(i), true);
  }
  // Pseudo-random messages from a small alphabet with the characters that matter.
  std::uint32_t seed = 12345;
  // A linear congruential generator with a fixed start, so each run produces the same messages and
  // a failing label can be reproduced. The multiplication wraps at 32 bits by design, and the low
  // bits are shifted out because they repeat with short periods.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  const std::vector<std::string> alphabet = {"a", "b", " ", "Z", "0", "9", " ", ".", ",", "\"", "\\", "(", ")",
                                              "<", ">", "@", ";", ":", "=", "?", "-", "\t", "\n", "\r", "~", "'"};
  // The NUL is built with a length because the literal "\0" would convert to an empty string.
  const std::vector<std::string> beyond_ascii = {"\u00e9", "\u2014", "\u2615", "\x01", "\x7f", std::string(1, '\0')};
  auto random_text = [&](std::size_t max, bool header) {
    std::string out;
    // Between 1 and max pieces. The count also sets the density of unusual characters in text
    // parts: 30 percent when n is divisible by 3, otherwise 2 percent, to reach both Base64 and
    // quoted-printable.
    const std::size_t n = 1 + next() % max;
    for (std::size_t i = 0; i < n; ++i) {
      std::string piece = alphabet[next() % alphabet.size()];
      // Tabs and line breaks become blanks in header texts, since a control character in the
      // subject alone would make the direct writer decline.
      if (header && (piece == "\t" || piece == "\n" || piece == "\r")) piece = " ";
      // Text parts sometimes get characters beyond printable ASCII, a few or many.
      if (!header && (next() % 100) < (n % 3 == 0 ? 30 : 2)) piece = beyond_ascii[next() % beyond_ascii.size()];
      out += piece;
    }
    return out;
  };
  // The counts so far are kept so that the chosen shapes and the random ones are each held to a
  // threshold of their own.
  const int direct_before_random = direct, total_before_random = total;
  for (int i = 0; i < 300; ++i) {
    auto in = common_input();
    in.fields.from_name = random_text(30, true);
    in.fields.to_name = random_text(30, true);
    // The fixed first letter here and in the plain text prevents a blank value, which the input
    // check would refuse. The HTML needs none, as blank HTML is allowed.
    in.fields.subject = "s" + random_text(60, true);
    in.fields.plain_text = "p" + random_text(400, false);
    in.fields.html = random_text(400, false);
    check(in, "random " + std::to_string(i), false);
  }
  for (GDateTime* date : dates) g_date_time_unref(date);
  // Most of the shapes above are the direct writer's, and so is a good share of the random ones;
  // the rest (folding, runs of blanks, encoded-word look-alikes) are GMime's.
  EXPECT_GT(direct_before_random, total_before_random / 2) << direct_before_random << " of " << total_before_random;
  // The 300 random inputs give 900 writes with the three dates, so more than 180 must be direct.
  EXPECT_GT(direct - direct_before_random, (total - total_before_random) / 5)
      << direct - direct_before_random << " of " << total - total_before_random;
}

// Inputs the direct writer leaves to GMime: attachments, non-ASCII names and subjects,
// international domains, header lines that would need folding.
TEST(composerWriters, OtherShapesAreLeftToGMime) {
  GTimeZone* zone = g_time_zone_new_utc();
  GDateTime* date = g_date_time_new(zone, 2026, 6, 15, 12, 0, 0);
  auto left_to_gmime = [&](const SmtpTestEmailInput& in, const char* label) {
    // The stamp only borrows the date, which is therefore released once, after the last case.
    MessageStamp stamp{date, "id@velmora.test", "=_alt-0123456789_abcdefghijk", "=_mix-0123456789_abcdefghijk"};
    WrittenBothWays written = write_both_ways(in, stamp);
    EXPECT_TRUE(written.gmime.has_value()) << label;
    EXPECT_FALSE(written.direct.has_value()) << label;
  };
  auto in = common_input();
  in.fields.from_name = "Zo\u00eb";
  left_to_gmime(in, "non-ASCII name");
  in = common_input();
  in.fields.subject = "Caf\u00e9";
  left_to_gmime(in, "non-ASCII subject");
  in = common_input();
  in.fields.subject = "=?utf-8?q?looks_encoded?=";
  left_to_gmime(in, "encoded-word look-alike");
  in = common_input();
  // With the 9 characters of "Subject: " the line would be 89 long, above the limit of 78.
  in.fields.subject = std::string(80, 's');
  left_to_gmime(in, "long subject");
  in = common_input();
  // The domain is compared in upper case, so the xn-- prefix is recognised in either case, at the
  // start or after a dot.
  in.fields.to_email = "user@xn--caf-dma.example";
  left_to_gmime(in, "international domain");
  g_date_time_unref(date);
  g_time_zone_unref(zone);
}

}  // namespace
}  // namespace velmora::mail
