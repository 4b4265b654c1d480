/*
 * Pins the exact bytes of the messages built for Gmail, and the error texts returned when a
 * message cannot be built. Most tests call gmail_message_bytes with fixed boundaries and a fixed
 * Message-ID, so that the whole output can be compared as one literal. The last test goes through
 * build_gmail_raw_message instead: it decodes the result, picks out the random parts and feeds
 * them back into gmail_message_bytes. Attachments are read from disk while a message is built, so
 * tests that need them keep a TemporaryFiles object alive across those calls.
 */
#include "core/mail/gmail_raw_message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/mail/provider_text.h"

namespace velmora::mail {
namespace {

namespace fs = std::filesystem;

// Owns one fresh directory per test. The paths it hands out are valid only while the object lives,
// because the destructor removes the directory with everything in it.
class TemporaryFiles {
 public:
  TemporaryFiles() {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velmora-gmail-raw.XXXXXX";
    directory_ = ::mkdtemp(pattern);
  }
  ~TemporaryFiles() {
    // The overload taking an error code reports a failed removal without throwing, which matters
    // because an exception leaving a destructor ends the program.
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  // Writes the content under the given name and returns a record whose size matches the bytes
  // written. The name also becomes part of the path, so it must be a legal file name; quotes and
  // line breaks are legal on POSIX systems.
  EmailAttachmentInput file(const std::string& name, const std::string& content, const std::string& type) {
    const fs::path path = directory_ / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before anyone reads it.
    std::ofstream(path, std::ios::binary) << content;
    return EmailAttachmentInput{"id-" + name, name, path.string(), content.size(), type};
  }
  fs::path directory() const { return directory_; }

 private:
  fs::path directory_;
};

// Takes its argument by value, so a test can pass the same fields again for a second build or a
// comparison.
GmailSendEmailInput message(SendEmailFields fields) { return GmailSendEmailInput{std::move(fields)}; }

// A valid message with awkward values: quotes in the name, blanks around the sender address, a
// line break in the subject and blanks around the HTML. Reply-to, recipient name and attachments
// stay unset, and each test changes only what it is about.
SendEmailFields basic_fields() {
  SendEmailFields fields;
  fields.from_name = "Sam \"The\" Sender";
  fields.from_email = " sam@example.com ";
  fields.to_email = "kim@example.com";
  fields.subject = "Hello\r\nWorld";
  fields.plain_text = "Plain body\r\nline two";
  fields.html = " <p>Hi</p> ";
  return fields;
}

// Without attachments the alternative part is the top level, so "MIX" appears nowhere. CR and LF
// each turn into their own space, hence the two spaces in "Hello  World". Addresses lose their
// outer blanks, but the HTML body keeps its own.
TEST(GmailRawMessage, WritesTheAlternativeMessageByteForByte) {
  auto bytes = gmail_message_bytes(message(basic_fields()), "ALT", "MIX", "MID");
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  EXPECT_EQ(*bytes,
            "From: \"Sam 'The' Sender\" <sam@example.com>\r\n"
            "To: kim@example.com\r\n"
            "Subject: Hello  World\r\n"
            "MIME-Version: 1.0\r\n"
            "Message-ID: <MID@example.com>\r\n"
            "Content-Type: multipart/alternative;\r\n boundary=\"ALT\"\r\n"
            "\r\n"
            "--ALT\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
            "Plain body\r\nline two\r\n"
            "--ALT\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
            " <p>Hi</p> \r\n"
            "--ALT--\r\n");
}

// With attachments the alternative part moves inside a mixed one. The two file sizes sit on either
// side of a line limit: 57 bytes make exactly 76 Base64 characters (57 / 3 * 4), while the 58th
// byte spills onto a second line as "YQ==".
TEST(GmailRawMessage, WritesAttachmentsInBase64LinesOf76) {
  TemporaryFiles files;
  auto fields = basic_fields();
  fields.from_name = "   ";
  fields.to_name = "Kim \u00c5berg";
  fields.reply_to_email = " reply@example.com ";
  fields.subject = "Gr\u00fc\u00dfe aus M\u00fcnchen \u2014 eine sehr lange Betreffzeile, die weit \u00fcber "
                   "f\u00fcnfundsiebzig Zeichen hinausgeht";
  // HTML made only of white space counts as absent, so the expected alternative part holds the
  // plain text alone.
  fields.html = " \t ";
  // The second name contains a quote, a CR and an LF. The expected headers show it as b'  .bin,
  // with one apostrophe and two spaces, so it cannot end its quoted string or its line early.
  fields.attachments = {files.file("a.txt", std::string(57, 'a'), "text/plain"),
                        files.file("b\"\r\n.bin", std::string(58, 'a'), "application/octet-stream")};
  auto bytes = gmail_message_bytes(message(fields), "ALT", "MIX", "MID");
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  std::string base64_57;
  // "YWFh" encodes "aaa", so 19 repeats stand for 57 letters and fill one line of 76 characters.
  for (int i = 0; i < 19; ++i) base64_57 += "YWFh";
  // A non-ASCII name and subject travel as encoded words of at most 75 characters, complete
  // characters each, folded within 78 characters a line.
  EXPECT_EQ(*bytes,
            "From: sam@example.com\r\n"
            "To: =?UTF-8?B?S2ltIMOFYmVyZw==?= <kim@example.com>\r\n"
            "Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgTcO8bmNoZW4g4oCUIGVpbmUgc2VociBsYW5nZSBC?=\r\n"
            " =?UTF-8?B?ZXRyZWZmemVpbGUsIGRpZSB3ZWl0IMO8YmVyIGbDvG5mdW5kc2llYnppZyBa?=\r\n"
            " =?UTF-8?B?ZWljaGVuIGhpbmF1c2dlaHQ=?=\r\n"
            "MIME-Version: 1.0\r\n"
            "Message-ID: <MID@example.com>\r\n"
            "Reply-To: reply@example.com\r\n"
            "Content-Type: multipart/mixed;\r\n boundary=\"MIX\"\r\n"
            "\r\n"
            "--MIX\r\nContent-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n"
            "--ALT\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
            "Plain body\r\nline two\r\n"
            "--ALT--\r\n"
            "\r\n--MIX\r\nContent-Type: text/plain;\r\n name=\"a.txt\"\r\nContent-Disposition: attachment;\r\n filename=\"a.txt\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n" +
                base64_57 +
                "\r\n"
                "\r\n--MIX\r\nContent-Type: application/octet-stream;\r\n name=\"b'  .bin\"\r\nContent-Disposition: attachment;"
                "\r\n filename=\"b'  .bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                base64_57 + "\r\nYQ==\r\n" + "--MIX--\r\n");
}

TEST(GmailRawMessage, HeaderValues) {
  // U+3000 is a wide space outside ASCII, so this fails if only ASCII blanks are trimmed. The
  // inner CR and LF become spaces and stay.
  EXPECT_EQ(sanitize_mail_header("\u3000 a\rb\nc \t"), "a b c");
  EXPECT_EQ(format_mailbox_header("From", " ", "a@example.com"), "a@example.com");
  // Quotes become apostrophes; a backslash is escaped, so the quoted name always ends; a name
  // that is not ASCII, or reads as an encoded word, travels as encoded words.
  EXPECT_EQ(format_mailbox_header("From", "Smith & Sons\\", "s@example.com"), "\"Smith & Sons\\\\\" <s@example.com>");
  EXPECT_EQ(format_mailbox_header("From", "Jos\u00e9 \"Pepe\"", " j@example.com\r\n"),
            "=?UTF-8?B?Sm9zw6kgJ1BlcGUn?= <j@example.com>");
  EXPECT_EQ(format_mailbox_header("To", "=?UTF-8?B?SGk=?=", "k@example.com"), "=?UTF-8?B?PT9VVEYtOD9CP1NHaz0/PQ==?= <k@example.com>");
  // No Reply-To for an absent, empty or blank address.
  for (std::optional<std::string> reply : {std::optional<std::string>(), std::optional<std::string>(""),
                                           std::optional<std::string>("   ")}) {
    auto fields = basic_fields();
    fields.reply_to_email = reply;
    EXPECT_EQ(gmail_message_bytes(message(fields), "A", "M", "I")->find("Reply-To"), std::string::npos);
  }
}

// Each case spoils an otherwise valid message and expects one exact text. The calls go through
// build_gmail_raw_message, which also shows that it passes the inner errors on unchanged.
TEST(GmailRawMessage, ChecksAttachmentsBeforeAddresses) {
  TemporaryFiles files;
  struct Case {
    std::string name;
    std::function<void(SendEmailFields&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing attachment with a bad sender",
       [&](SendEmailFields& f) {
         // This sender has no at sign and would fail by itself. Getting the attachment's text
         // instead proves that attachments are checked first.
         f.from_email = "nobody";
         f.attachments = {EmailAttachmentInput{"1", "gone.pdf", (files.directory() / "gone.pdf").string(), 1,
                                               "application/pdf"}};
       },
       "Attachment 'gone.pdf' is no longer available at its saved location."},
      {"sender without at sign", [](SendEmailFields& f) { f.from_email = " sam.example.com "; },
       "A valid sender email is required."},
      {"recipient without at sign", [](SendEmailFields& f) { f.to_email = "\r\n"; }, "A valid recipient email is required."},
      // The address check of the SMTP path: one address, no list, no display name.
      {"two recipients in one", [](SendEmailFields& f) { f.to_email = "ann@client.test, evil@attacker.test"; },
       "A valid recipient email is required."},
      {"a recipient with a name", [](SendEmailFields& f) { f.to_email = "Ann <ann@client.test>"; },
       "A valid recipient email is required."},
      {"a sender with a line break", [](SendEmailFields& f) { f.from_email = "sam@example.com\r\nBcc: evil@attacker.test"; },
       "A valid sender email is required."},
      {"two reply-to addresses", [](SendEmailFields& f) { f.reply_to_email = "r@example.com, evil@attacker.test"; },
       "Invalid reply-to email address: Invalid email user"},
      {"a directory", [&](SendEmailFields& f) {
         // The path exists but is no regular file, so the text differs from the one for a missing
         // file.
         f.attachments = {EmailAttachmentInput{"1", "folder", files.directory().string(), 0, "text/plain"}};
       },
       "Attachment 'folder' is not a readable file."},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so that one case's change does not leak into the next.
    auto fields = basic_fields();
    c.change(fields);
    auto raw = build_gmail_raw_message(message(fields));
    ASSERT_FALSE(raw.has_value()) << c.name;
    EXPECT_EQ(raw.error(), c.error) << c.name;
  }
}

// A type that parses is sent trimmed and with its parameters; an empty or malformed one, or one
// with a line break even inside a quoted parameter, is replaced by application/octet-stream.
TEST(GmailRawMessage, AttachmentTypesMustParseAsMimeTypes) {
  TemporaryFiles files;
  const std::pair<std::string, std::string> cases[] = {
      {"text/csv; charset=utf-8", "text/csv; charset=utf-8"},
      {" application/pdf ", "application/pdf"},
      {"", "application/octet-stream"},
      {"not a type", "application/octet-stream"},
      {"text/plain\r\nX-Evil: 1", "application/octet-stream"},
      {"text/plain; name=\"x\r\n\"", "application/octet-stream"},
  };
  for (const auto& [given, sent] : cases) {
    auto fields = basic_fields();
    fields.attachments = {files.file("a.txt", "x", given)};
    auto bytes = gmail_message_bytes(message(fields), "ALT", "MIX", "MID");
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    // The line ends on both sides are part of the search, so the type must fill its header line
    // exactly.
    EXPECT_NE(bytes->find("\r\nContent-Type: " + sent + ";\r\n name=\"a.txt\"\r\n"), std::string::npos) << given;
    EXPECT_EQ(bytes->find("X-Evil"), std::string::npos);
  }
}

TEST(GmailRawMessage, EncodesWithFreshBoundariesAsUrlSafeBase64) {
  TemporaryFiles files;
  auto fields = basic_fields();
  // The explicit length of 5 is needed because the data contains a NUL; without it the string
  // would stop after three bytes.
  fields.attachments = {files.file("x.bin", std::string("\xff\xfe\xfd\x00\x01", 5), "application/octet-stream")};
  auto first = build_gmail_raw_message(message(fields));
  auto second = build_gmail_raw_message(message(fields));
  ASSERT_TRUE(first.has_value() && second.has_value());
  // The whole string must match, so padding characters and line breaks are ruled out as well.
  EXPECT_TRUE(std::regex_match(*first, std::regex("[A-Za-z0-9_-]+")));
  // The input is the same both times, so the difference can only come from the random parts.
  EXPECT_NE(*first, *second);
  // Decoded, the message names one boundary of each kind, 24 random URL-safe characters each.
  std::string decoded;
  {
    std::string standard = *first;
    // Maps the two URL-safe characters back to the standard alphabet that the lookup below uses.
    for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (standard.size() % 4) standard += '=';
    std::string out;
    // The low `bits` bits of `buffer` are those not yet written out. Older bits are never cleared:
    // they shift off the top of the unsigned value or are masked away. For "YQ" the values 24 and
    // 16 give 1552 with 12 bits; 1552 >> 4 is 97, the letter a, and the last 4 bits are dropped.
    unsigned buffer = 0;
    int bits = 0;
    for (char c : standard) {
      const auto pos = std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(c);
      // Padding characters are not in the alphabet and are skipped here, so they add no bits.
      if (pos == std::string_view::npos) continue;
      buffer = (buffer << 6) | static_cast<unsigned>(pos);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out += static_cast<char>((buffer >> bits) & 0xFF);
      }
    }
    decoded = out;
  }
  // The match points into `decoded`, which must therefore stay unchanged, and every search
  // overwrites it. That is why each capture is copied out before the next search.
  std::smatch match;
  ASSERT_TRUE(std::regex_search(decoded, match, std::regex("boundary=\"velmora-mixed-([A-Za-z0-9_-]{24})\"")));
  const std::string mixed = "velmora-mixed-" + match[1].str();
  ASSERT_TRUE(std::regex_search(decoded, match, std::regex("boundary=\"velmora-alt-([A-Za-z0-9_-]{24})\"")));
  const std::string alternative = "velmora-alt-" + match[1].str();
  ASSERT_TRUE(std::regex_search(decoded, match, std::regex("Message-ID: <([A-Za-z0-9_-]{24})@example\\.com>")));
  // Rebuilding with the captured parts must give the same bytes, so the boundaries and the
  // Message-ID are all that build_gmail_raw_message adds before encoding.
  EXPECT_EQ(decoded, *gmail_message_bytes(message(fields), alternative, mixed, match[1].str()));
}

}  // namespace
}  // namespace velmora::mail
