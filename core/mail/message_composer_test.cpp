#include "core/mail/message_composer.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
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

std::string crlf_to_lf(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

class smtpComposer : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-compose.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write_file(const std::string& name, const std::string& data) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << data;
    return path.string();
  }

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
    EXPECT_TRUE(message.has_value()) << message.error();
    if (!message) return nullptr;
    if (out) *out = *message;
    Json summary = testing::summarize_mime(message->wire);
    EXPECT_FALSE(summary.is_null()) << "the Python reader failed";
    if (summary.is_null()) return nullptr;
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
  for (char& c : raw_subject) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(raw_subject.find("=?utf-8?"), std::string::npos) << raw_subject;

  const Json& text = summary["parts"][1];
  EXPECT_EQ(text["charset"], "utf-8");
  EXPECT_NE(composed.wire.find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << composed.wire;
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

  in.fields.html = " \n\t ";
  in.fields.reply_to_email = "   ";
  // A long plain ASCII line is still folded within 78 characters (compose_and_read checks).
  in.fields.plain_text = "Intro\n" + std::string(300, 'x') + "\n" + std::string(120, 'y');
  summary = compose_and_read(in);
  ASSERT_FALSE(summary.is_null());
  EXPECT_EQ(types(summary), (std::vector<std::string>{"multipart/alternative", "text/plain"}));
  EXPECT_TRUE(summary["decoded"]["reply-to"].is_null());
  EXPECT_EQ(crlf_to_lf(summary["parts"][1]["text"]), "Intro\n" + std::string(300, 'x') + "\n" + std::string(120, 'y'));
}

TEST_F(smtpComposer, AttachmentsFollowTheAlternativePartInsideMixed) {
  std::string binary;
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 7919) & 0xff);
  const std::string csv = "name,city\nAnn,K\u00f6ln\n";
  auto in = input();
  in.fields.html = "<b>hi</b>";
  in.fields.attachments = {
      {"1", "r\u00e9sum\u00e9 2024.pdf", write_file("a.bin", binary), 1, "application/pdf"},
      {"2", "list.csv", write_file("b.csv", csv), 1, "text/csv; charset=utf-8"},
      {"3", "blank-type.dat", write_file("c", "x"), 1, ""},
      {"4", "odd-type.dat", write_file("d", "y"), 1, "not a type"},
      {"5", "evil\r\nX-Injected: 1.txt", write_file("e", "z"), 1, "text/plain\r\nX-Injected: 1"},
  };
  Json summary = compose_and_read(in);
  ASSERT_FALSE(summary.is_null());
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
  EXPECT_EQ(parts[8]["filename"], "evil X-Injected: 1.txt");
  EXPECT_EQ(summary["rawHeaders"].count("x-injected"), 0u);
  for (const auto& name : summary["headerNames"]) EXPECT_NE(name, "X-Injected");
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
  EXPECT_EQ(summary["decoded"]["subject"], "Hello Bcc: victim@example.com X-Evil: yes");
  for (const char* header : {"bcc", "x-evil", "x-from-evil", "x-to-evil"})
    EXPECT_EQ(summary["rawHeaders"].count(header), 0u) << header;
  EXPECT_EQ(summary["decoded"]["from"], "\"Ann X-From-Evil: 1\" <zoe@example.com>");
}

TEST_F(smtpComposer, RefusesInTheDocumentedOrder) {
  struct Case {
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
  const std::optional<std::string> original = saved ? std::optional<std::string>(saved) : std::nullopt;
  auto date_of = [](const std::string& wire) {
    const auto start = wire.find("Date: ");
    return start == std::string::npos ? std::string() : wire.substr(start + 6, wire.find("\r\n", start) - start - 6);
  };
  for (auto [zone, offset] : {std::pair{"JST-9", "+0900"}, std::pair{"EST5", "-0500"}, std::pair{"JST-9", "+0900"}}) {
    ::setenv("TZ", zone, 1);
    for (int i = 0; i < 2; ++i) {
      auto message = build_test_message(input());
      ASSERT_TRUE(message.has_value()) << message.error();
      const std::string date = date_of(message->wire);
      EXPECT_TRUE(date.ends_with(offset)) << zone << ": " << date;
    }
  }
  if (original)
    ::setenv("TZ", original->c_str(), 1);
  else
    ::unsetenv("TZ");
}

TEST_F(smtpComposer, MimeTypeCheck) {
  for (const char* valid : {"application/pdf", "text/plain; charset=utf-8", "image/svg+xml",
                            "text/plain;charset=\"utf-8\"", "application/vnd.ms-excel;", "x-custom/x-thing"})
    EXPECT_TRUE(is_valid_mime_type(valid)) << valid;
  for (const char* invalid : {"", "pdf", "text/", "/plain", "text/plain extra", "text/pl ain", "text/plain; =x",
                              "text/plain; a", "text/plain\r\nX: y", "t\u00e9xt/plain"})
    EXPECT_FALSE(is_valid_mime_type(invalid)) << invalid;
}

}  // namespace
}  // namespace velmora::mail
