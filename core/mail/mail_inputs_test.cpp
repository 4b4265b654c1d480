/*
 * Checks how JSON payloads are decoded into the mail input records: which keys are required, which
 * values are refused and with what exact text, and what passes through unchanged. Two builders
 * supply a valid configuration and a valid message; the tests alter fresh copies of them and hand
 * the result to a from_json function. Each decoder answers with either a record or an error text,
 * so the tests look at one side or the other. The last test stays one step earlier, at the strict
 * reader that turns raw text into JSON.
 */
#include "core/mail/mail_inputs.h"

#include <gtest/gtest.h>

#include "core/commands/dispatcher.h"

namespace velmora::mail {
namespace {

using commands::Json;

// The blanks around the password are there to show that decoding keeps them, and the timeout is
// left out so that a test can add its own or see the default.
Json configuration_json() {
  return Json{{"host", "smtp.example.com"}, {"port", 587u},          {"username", "me@example.com"},
              {"password", " pw "},          {"security", "startTls"}};
}

Json message_json() {
  return Json{{"configuration", configuration_json()},
              {"fromName", "Me"},
              {"fromEmail", "me@example.com"},
              {"toEmail", "you@example.com"},
              {"subject", "Hello"},
              {"plainText", "Hi"}};
}

TEST(smtpInputs, DecodesConfigurationWithTimeoutClamp) {
  struct Case {
    Json timeout;  // null: key absent
    long expected_seconds;
  };
  // The accepted range is 5 to 120 seconds: 3 is raised to 5, 45 stays, 500 is lowered to 120. An
  // absent key gives 30, while an explicit 0 is a value like the others and becomes 5.
  const Case cases[] = {{nullptr, 30}, {0u, 5}, {1u, 5}, {3u, 5}, {5u, 5}, {45u, 45}, {120u, 120}, {500u, 120}, {1000u, 120}};
  for (const auto& c : cases) {
    Json json = configuration_json();
    if (!c.timeout.is_null()) json["timeoutSeconds"] = c.timeout;
    auto decoded = SmtpConfiguration::from_json(json);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->effective_timeout().count(), c.expected_seconds) << c.timeout.dump();
    EXPECT_EQ(decoded->password, " pw ");  // never trimmed
  }
  // A key that is present but null must behave like an absent one.
  Json explicit_null = configuration_json();
  explicit_null["timeoutSeconds"] = nullptr;
  EXPECT_EQ(SmtpConfiguration::from_json(explicit_null)->effective_timeout().count(), 30);
}

TEST(smtpInputs, SecurityVariantsAreExact) {
  const std::pair<const char*, SmtpSecurity> known[] = {
      {"implicitTls", SmtpSecurity::implicit_tls}, {"startTls", SmtpSecurity::start_tls}, {"none", SmtpSecurity::none}};
  for (auto [name, security] : known) {
    Json json = configuration_json();
    json["security"] = name;
    auto decoded = SmtpConfiguration::from_json(json);
    ASSERT_TRUE(decoded.has_value()) << name;
    EXPECT_EQ(decoded->security, security);
  }
  // The labels are spelled differently from the JSON names: implicitTls is read, implicit-tls is
  // the label.
  EXPECT_EQ(fingerprint_label(SmtpSecurity::implicit_tls), "implicit-tls");
  EXPECT_EQ(fingerprint_label(SmtpSecurity::start_tls), "starttls");
  EXPECT_EQ(fingerprint_label(SmtpSecurity::none), "none");

  // Matching is case-sensitive, and a label is no substitute for the JSON name: "starttls" is
  // refused although fingerprint_label returns it.
  for (const char* wrong : {"starttls", "StartTls", "NONE", "tls", ""}) {
    Json json = configuration_json();
    json["security"] = wrong;
    auto decoded = SmtpConfiguration::from_json(json);
    ASSERT_FALSE(decoded.has_value()) << wrong;
    EXPECT_NE(decoded.error().find("unknown variant"), std::string::npos) << decoded.error();
  }
}

TEST(smtpInputs, RejectsMissingAndMistypedFields) {
  struct Case {
    const char* key;
    Json value;  // null: remove the key
    const char* expected;
  };
  // A number of the right kind but outside the range is an "invalid value" (70000 is above the u16
  // maximum of 65535); a wrong kind, such as a string or a fraction, is an "invalid type". The
  // whole text is compared, so rewording an error breaks these cases.
  const Case cases[] = {
      {"host", nullptr, "missing field `host`"},
      {"password", nullptr, "missing field `password`"},
      {"port", 70000u, "invalid value: integer `70000`, expected u16"},
      {"port", -1, "invalid value: integer `-1`, expected u16"},
      {"port", "587", "invalid type: string \"587\", expected u16"},
      {"timeoutSeconds", 1.5, "invalid type: floating point `1.5`, expected u64"},
      {"timeoutSeconds", -3, "invalid value: integer `-3`, expected u64"},
  };
  for (const auto& c : cases) {
    Json json = configuration_json();
    if (c.value.is_null())
      json.erase(c.key);
    else
      json[c.key] = c.value;
    auto decoded = SmtpConfiguration::from_json(json);
    ASSERT_FALSE(decoded.has_value()) << c.key;
    EXPECT_EQ(decoded.error(), c.expected);
  }
}

TEST(smtpInputs, SendInputDefaultsAndIgnoresUnknownKeys) {
  Json json = message_json();
  json["futureKey"] = {{"anything", true}};
  json["toName"] = nullptr;
  auto decoded = SmtpTestEmailInput::from_json(json);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_FALSE(decoded->fields.to_name.has_value());
  EXPECT_FALSE(decoded->fields.reply_to_email.has_value());
  EXPECT_FALSE(decoded->fields.html.has_value());
  EXPECT_TRUE(decoded->fields.attachments.empty());
  EXPECT_EQ(decoded->configuration.host, "smtp.example.com");

  json["attachments"] = Json::array({{{"id", "a1"},
                                      {"name", "report.pdf"},
                                      {"path", "/tmp/report.pdf"},
                                      {"size", 12u},
                                      {"contentType", "application/pdf"}}});
  decoded = SmtpTestEmailInput::from_json(json);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  ASSERT_EQ(decoded->fields.attachments.size(), 1u);
  EXPECT_EQ(decoded->fields.attachments[0].name, "report.pdf");

  // An error inside an attachment is reported without its index or key.
  json["attachments"][0]["size"] = -1;
  EXPECT_EQ(SmtpTestEmailInput::from_json(json).error(), "invalid value: integer `-1`, expected u64");
  json["attachments"][0]["size"] = 2.5;
  EXPECT_EQ(SmtpTestEmailInput::from_json(json).error(), "invalid type: floating point `2.5`, expected u64");

  // Two required keys are gone, yet the error names the configuration: it is checked before the
  // message fields.
  Json no_config = message_json();
  no_config.erase("configuration");
  no_config.erase("subject");
  EXPECT_EQ(SmtpTestEmailInput::from_json(no_config).error(), "missing field `configuration`");
}

TEST(smtpInputs, CredentialInputsAndProviderFields) {
  EXPECT_EQ(SaveSmtpCredentialInput::from_json(Json{{"accountKey", "a@b.c"}}).error(), "missing field `password`");
  // A password of blanks counts as present and is kept as it is.
  auto save = SaveSmtpCredentialInput::from_json(Json{{"accountKey", "a@b.c"}, {"password", "   "}});
  ASSERT_TRUE(save.has_value());
  EXPECT_EQ(save->password, "   ");
  EXPECT_EQ(CredentialKeyInput::from_json(Json{{"accountKey", 5}}).error(),
            "invalid type: integer `5`, expected a string");

  Json fields = message_json();
  fields.erase("configuration");
  auto provider = GmailSendEmailInput::from_json(fields);
  ASSERT_TRUE(provider.has_value()) << provider.error();
  EXPECT_EQ(provider->fields.subject, "Hello");
}

TEST(smtpInputs, InvalidUtf8NeverReachesTheRecords) {
  // A path (or any text) that is not UTF-8 is refused by the strict reader before decoding.
  std::string text = R"({"accountKey":"a@b.c","password":")";
  // The bytes 0xff and 0xfe occur in no valid UTF-8 sequence. They are appended from an ordinary
  // literal because a raw string would keep the escapes as text.
  text += "\xff\xfe";
  text += R"("})";
  EXPECT_FALSE(commands::parse_json_strict(text).has_value());
}

}  // namespace
}  // namespace velmora::mail
