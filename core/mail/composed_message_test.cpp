// Every composed message, SMTP and Gmail alike, read back by Python's e-mail parser with its
// default (strict) policy: hostile names, subjects, bodies and file names must give well-formed
// MIME with no defects, no bare CR or LF, no NUL, lines within limits, and the values as sent.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/mail/gmail_raw_message.h"
#include "core/mail/message_composer.h"
#include "core/mail/mime_inspection.h"

namespace velmora::mail {
namespace {

namespace fs = std::filesystem;
using commands::Json;

std::string lf_line_ends(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// What a header shows of a hostile text: line breaks and other control characters as spaces
// (runs of blanks counted as one), trimmed.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const char shown_char = (u < 0x20 && c != '\t') || u == 0x7f ? ' ' : c;
    if (shown_char == ' ' && !out.empty() && out.back() == ' ') continue;
    out += shown_char;
  }
  const auto first = out.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(" \t") - first + 1);
}

std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct Hostile {
  std::string label;
  std::string name;
  std::string subject;
  std::string body;
  std::string file_name;
};

const std::vector<Hostile>& hostile_inputs() {
  static const std::vector<Hostile> cases = {
      {"quotes", "Ann \"The Boss\" O'Neil", "Re: \"quoted\" subject", "Plain body", "\"quoted\" name.txt"},
      {"trailing backslash", "Smith & Sons\\", "Ends with a backslash\\", "body\\", "folder\\"},
      {"backslash and quote", "a\\\"b", "\\\"", "x", "a\\\"b.txt"},
      {"smuggling CR", "Ann\rBcc: evil@attacker.test", "x\r.\r\nRSET", "x\r.\r\nRSET\r\nMAIL FROM:<evil@attacker.test>",
       "cr\rname.txt"},
      {"bare LF", "Ann\nBcc: evil@attacker.test", "line\nbreak", "one\ntwo\n.\nthree", "lf\nname.txt"},
      {"NUL", std::string("Nul\0Name", 8), std::string("Nul\0Subject", 11), std::string("nul\0body", 8),
       std::string("nul\0.txt", 8)},
      {"non-ASCII", "Zo\u00eb \u5c71\u7530 \U0001F680", "Gr\u00fc\u00dfe \u2014 \u4f60\u597d",
       "Caf\u00e9 \u2615\nZeile zwei", "r\u00e9sum\u00e9 \u5c65\u6b74.pdf"},
      {"1,000-character ASCII subject of words", repeat("Name ", 60), repeat("word ", 200), repeat("w", 1500),
       repeat("long file name ", 30) + ".txt"},
      {"1,000-character ASCII subject without blanks", repeat("N", 300), repeat("x", 1000),
       repeat("y", 999) + "\n" + repeat("z", 2000), repeat("f", 300)},
      {"1,000-character non-ASCII subject", repeat("\u00e9", 200), repeat("\u00fc\u4f60 ", 250),
       repeat("\u00e9", 1200), repeat("\u00e9", 200) + ".txt"},
      {"address lookalike name", "ann@client.test, evil@attacker.test", "a, b; c <d@e.test>", "body",
       "a, b; c <d@e.test>.txt"},
  };
  return cases;
}

class ComposedMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-composed.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "attachment.bin", std::ios::binary) << std::string("\x00\x01\r\n\xff", 5);
  }
  void TearDown() override { fs::remove_all(dir_); }

  SendEmailFields fields(const Hostile& c) const {
    SendEmailFields f;
    f.from_name = c.name;
    f.from_email = "ava@northwind.test";
    f.to_name = c.name;
    f.to_email = "kim@client.test";
    f.reply_to_email = "replies@northwind.test";
    f.subject = c.subject;
    f.plain_text = c.body;
    f.html = "<p>" + c.body + "</p>";
    f.attachments = {{"1", c.file_name, (dir_ / "attachment.bin").string(), 5, "application/octet-stream"}};
    return f;
  }

  // Checks that hold for every composed message, with the longest header and body lines allowed.
  static void expect_well_formed(const Json& summary, std::size_t max_header_line, std::size_t max_body_line,
                                 const std::string& label) {
    SCOPED_TRACE(label);
    ASSERT_FALSE(summary.is_null()) << "the Python reader failed";
    EXPECT_EQ(summary["defects"], Json::array()) << summary["defects"].dump();
    EXPECT_EQ(summary["bareLineFeeds"], 0);
    EXPECT_EQ(summary["bareCarriageReturns"], 0);
    EXPECT_EQ(summary["nulBytes"], 0);
    EXPECT_LE(summary["maxHeaderLineLength"].get<std::size_t>(), max_header_line);
    EXPECT_LE(summary["maxBodyLineLength"].get<std::size_t>(), max_body_line);
    ASSERT_TRUE(summary["messageId"].is_string());
    EXPECT_TRUE(std::regex_match(summary["messageId"].get<std::string>(),
                                 std::regex("<[A-Za-z0-9_-]{16,}@northwind\\.test>")))
        << summary["messageId"];
  }

  fs::path dir_;
};

std::string decode_url_base64(std::string_view text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    buffer = (buffer << 6) | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

TEST_F(ComposedMessages, HostileInputsGiveValidMimeOnBothPaths) {
  for (const auto& c : hostile_inputs()) {
    const SendEmailFields f = fields(c);
    auto smtp = build_test_message(SmtpTestEmailInput{{}, f});
    ASSERT_TRUE(smtp.has_value()) << c.label << ": " << smtp.error();
    auto gmail = build_gmail_raw_message(GmailSendEmailInput{f});
    ASSERT_TRUE(gmail.has_value()) << c.label << ": " << gmail.error();

    // The SMTP path's writer may leave a header line it cannot fold up to the 998 limit; its body
    // lines keep within 78. The Gmail path folds every header within 78 and sends 8bit text parts
    // with lines up to 998.
    using Path = std::tuple<std::string, std::string, std::size_t, std::size_t>;
    for (const auto& [path, wire, max_header_line, max_body_line] :
         {Path{"smtp", smtp->wire, 998, 78}, Path{"gmail", decode_url_base64(*gmail), 78, 998}}) {
      const std::string label = path + " / " + c.label;
      SCOPED_TRACE(label);
      Json summary = testing::summarize_mime(wire);
      expect_well_formed(summary, max_header_line, max_body_line, label);
      if (summary.is_null()) continue;

      // The Gmail path writes a name's double quotes as apostrophes.
      std::string name = shown(c.name);
      if (path == "gmail") std::replace(name.begin(), name.end(), '"', '\'');
      // A long name travels as several encoded words; Python's address parser keeps the blank
      // between two of them (RFC 2047 drops it), so long names are compared without blanks.
      const bool long_name = name.size() > 40;
      if (long_name) name = without_blanks(name);
      for (auto* header : {"from", "to"}) {
        for (auto& mailbox : summary["addresses"][header]) {
          const std::string decoded = shown(mailbox[0].get<std::string>());
          mailbox[0] = long_name ? without_blanks(decoded) : decoded;
        }
      }
      EXPECT_EQ(summary["addresses"]["from"], Json::array({Json::array({name, "ava@northwind.test"})}));
      EXPECT_EQ(summary["addresses"]["to"], Json::array({Json::array({name, "kim@client.test"})}));
      EXPECT_EQ(summary["addresses"]["reply-to"], Json::array({Json::array({"", "replies@northwind.test"})}));
      EXPECT_EQ(shown(summary["decoded"]["subject"].get<std::string>()), shown(c.subject));

      const Json& parts = summary["parts"];
      ASSERT_EQ(parts.size(), 5u);
      EXPECT_EQ(lf_line_ends(parts[2]["text"].get<std::string>()), lf_line_ends(c.body));
      EXPECT_EQ(lf_line_ends(parts[3]["text"].get<std::string>()), lf_line_ends("<p>" + c.body + "</p>"));
      std::string file_name = shown(c.file_name);
      if (path == "gmail") std::replace(file_name.begin(), file_name.end(), '"', '\'');
      EXPECT_EQ(shown(parts[4]["filename"].get<std::string>()), file_name);
      EXPECT_EQ(parts[4]["size"], 5);
    }
  }
}

}  // namespace
}  // namespace velmora::mail
