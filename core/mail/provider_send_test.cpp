// The three provider sends against the fake provider: the exact requests, the access-token reuse
// and its invalidation, and the error texts with the provider's reply.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>

#include "core/commands/worker_pool.h"
#include "core/mail/access_token_cache.h"
#include "core/mail/gmail_raw_message.h"
#include "core/mail/gmail_send.h"
#include "core/mail/microsoft_graph_send.h"
#include "core/mail/provider_send_commands.h"
#include "core/mail/provider_text.h"
#include "core/mail/zoho_mail_send.h"
#include "core/signin/oauth_credentials.h"
#include "core/signin/provider_fake_peer.h"

namespace velmora::mail {
namespace {

namespace fs = std::filesystem;
using commands::Json;
using signin::testing::base64_decode;
using signin::testing::CredentialStoreScope;
using signin::testing::EnvironmentScope;
using signin::testing::json_body;
using signin::testing::ProviderFake;

// Used both to queue answers and to look up recorded requests, so the two can't drift apart.
const std::string kGmailPath = "/gmail/v1/users/me/messages/send";

// Describes one scripted answer for the fake. It serves a single matching request; later requests
// to the same path get the fake's standard answer again, which the token tests rely on when a
// refused send is followed by a good one.
Json queued(std::string method, std::string host, std::string path, int status, Json json) {
  return Json{{"method", method}, {"host", host}, {"path", path}, {"status", status}, {"json", std::move(json)}};
}
// The same with a body sent as plain text, for replies that are not JSON or whose exact characters
// must reappear in an error message.
Json queued_text(std::string method, std::string host, std::string path, int status, std::string body) {
  return Json{{"method", method}, {"host", host}, {"path", path}, {"status", status}, {"body", std::move(body)}};
}
// The fake reads the request whole, then closes the connection without an answer.
Json dropped(std::string method, std::string host, std::string path) {
  // There is no status here, because the caller sees a network error and not an HTTP answer.
  return Json{{"method", method}, {"host", host}, {"path", path}, {"action", "close"}};
}

// Gives the send tests a temporary directory for attachments, a credential store and fixed client
// settings. The scopes are members, so they are in place before SetUp runs and are undone after
// TearDown.
class ProviderSend : public ::testing::Test {
 protected:
  void SetUp() override {
    ProviderFake::reset();
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/velmora-provider-send.XXXXXX";
    directory_ = ::mkdtemp(pattern);
    // Cached access tokens can outlive a test in the same process, and a leftover one would make
    // the counts of token requests too low. A test that obtains a token for another address has to
    // add it to this list.
    for (const auto* account : {"sender@example.com", "morgan@example.com", "zed@example.com", "alias@example.com"})
      for (auto provider : {ApiTokenProvider::google, ApiTokenProvider::microsoft, ApiTokenProvider::zoho})
        invalidate_cached_api_access_token(provider, account);
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed cleanup can't turn a passing
    // test into a failing one.
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  // Writes a real file and describes it with its true size. Binary mode keeps NUL and 0xff bytes
  // as they are, and the temporary stream closes at the end of its statement, so the file is
  // complete before a send opens it. Using a name twice in one test replaces the content.
  EmailAttachmentInput attachment(const std::string& name, const std::string& content, const std::string& type) {
    const fs::path path = directory_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return EmailAttachmentInput{"id-" + name, name, path.string(), content.size(), type};
  }

  // A message with both a plain and an HTML body, no reply address and no attachments. Tests start
  // from it and change single fields; blanking html, for instance, makes the Graph and Zoho sends
  // fall back to the plain text.
  static SendEmailInput input(std::string from_email) {
    SendEmailFields fields;
    fields.from_name = "Sender Name";
    fields.from_email = std::move(from_email);
    fields.to_name = "Kim";
    fields.to_email = "kim@example.net";
    fields.subject = "Quarterly update";
    fields.plain_text = "Hello Kim";
    fields.html = "<p>Hello Kim</p>";
    return SendEmailInput{std::move(fields)};
  }

  // key and email are separate so that a test can store an item whose credential names a different
  // address than the key it is found under. It writes to the store directly, with no check that
  // the two agree.
  void save_google(const std::string& key, const std::string& email, const std::string& refresh = "google-refresh-1") {
    signin::StoredGoogleOAuthCredential credential{refresh, {"openid"}, "google-sub-1", email, "t", "velmora"};
    auto json = commands::to_compact_text(credential.to_json());
    store_.store().write(signin::kGoogleCredentialService, key, json);
  }
  void save_microsoft(const std::string& key, const std::string& email, const std::string& refresh = "ms-refresh-1") {
    signin::StoredMicrosoftOAuthCredential credential{refresh, {"Mail.Send"}, "ms-user-1", email, "t", "velmora"};
    store_.store().write(signin::kMicrosoftCredentialService, key, commands::to_compact_text(credential.to_json()));
  }
  // Takes no key, because the saving function works from the credential alone. The EU addresses
  // stored here decide the hosts that the Zoho tests look for, accounts.zoho.eu and mail.zoho.eu.
  void save_zoho(const std::string& email, const std::string& refresh = "zoho-refresh-1") {
    signin::StoredZohoOAuthCredential credential{refresh, {"ZohoMail.messages.CREATE"}, "zoho-account-1", email, "t",
                                                 "velmora", "eu", "https://accounts.zoho.eu", "https://mail.zoho.eu"};
    // A failed ASSERT leaves just this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(signin::save_zoho_oauth_credential(credential).has_value());
  }

  static std::size_t count(std::string_view host, std::string_view path = "") {
    return ProviderFake::requests_to(host, path).size();
  }

  fs::path directory_;
  CredentialStoreScope store_;
  // Fixes the settings that the sends read, so that values on the developer's machine don't change
  // the requests. With no Microsoft tenant given, token requests go to the /common/ path that the
  // Graph token test counts.
  EnvironmentScope environment_{{"VELMORA_GOOGLE_CLIENT_ID", "gid"},      {"VELMORA_GOOGLE_CLIENT_SECRET", std::nullopt},
                                {"VELMORA_MICROSOFT_CLIENT_ID", "mid"},   {"VELMORA_MICROSOFT_TENANT", std::nullopt},
                                {"VELMORA_ZOHO_CLIENT_ID", "zid"},        {"VELMORA_ZOHO_REGION", std::nullopt}};
};

// ---- Gmail API

TEST_F(ProviderSend, GmailPostsTheRawMessage) {
  save_google("sender@example.com", "sender@example.com");
  auto message = input(" Sender@Example.com ");
  message.fields.attachments = {attachment("report.csv", "a,b\n1,2\n", "text/csv")};
  auto result = send_google_oauth_email("SENDER@example.com ", message);
  ASSERT_TRUE(result.has_value()) << result.error();
  const auto sends = ProviderFake::requests_to("gmail.googleapis.com", kGmailPath);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_TRUE(sends[0].header("authorization").starts_with("Bearer google-access-"));
  EXPECT_EQ(sends[0].header("content-type"), "application/json");
  const Json body = json_body(sends[0]);
  ASSERT_EQ(body.size(), 1u);
  const std::string raw = body.at("raw");
  // Gmail takes the message in the URL form of base64, with - and _ for + and /, and this pattern
  // also rules out = padding.
  EXPECT_TRUE(std::regex_match(raw, std::regex("[A-Za-z0-9_-]+")));
  std::string standard = raw;
  // Maps the two URL characters back to the standard alphabet. No padding is restored, so
  // base64_decode has to cope with a length that is not a multiple of four.
  for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
  const std::string decoded = base64_decode(standard);
  std::smatch alt, mixed, message_id;
  // The boundaries and the message id differ from send to send, so they are read out of the
  // message and fed to gmail_message_bytes again. With the same three values the builder must
  // return exactly the decoded bytes, which covers headers, bodies and the attachment in one
  // comparison.
  ASSERT_TRUE(std::regex_search(decoded, alt, std::regex("velmora-alt-[A-Za-z0-9_-]{24}")));
  ASSERT_TRUE(std::regex_search(decoded, mixed, std::regex("velmora-mixed-[A-Za-z0-9_-]{24}")));
  // The domain of the Message-ID comes from the sender's address and keeps the capitals as typed.
  ASSERT_TRUE(std::regex_search(decoded, message_id, std::regex("\r\nMessage-ID: <([A-Za-z0-9_-]{24})@Example\\.com>\r\n")));
  EXPECT_EQ(decoded, *gmail_message_bytes(message, alt.str(), mixed.str(), message_id[1].str()));
  // Checked against fixed text as well, because the comparison above uses the production builder
  // on both sides and would miss a mistake made there. The address is trimmed but keeps its
  // capitals.
  EXPECT_TRUE(decoded.starts_with("From: \"Sender Name\" <Sender@Example.com>\r\nTo: \"Kim\" <kim@example.net>\r\n"));
  const std::string id = result->provider_message_id.value_or("");
  EXPECT_TRUE(id.starts_with("gmail-message-")) << id;
  // Comparing the dumped text fixes the order of the keys too. Gmail's thread id is what ends up
  // in serverResponse.
  EXPECT_EQ(result->to_json().dump(), "{\"success\":true,\"message\":\"Email accepted by the Gmail API.\","
                                      "\"providerMessageId\":\"" + id + "\",\"serverResponse\":\"gmail-thread-1\"}");
}

TEST_F(ProviderSend, GmailReusesItsTokenUntilARefusal) {
  save_google("sender@example.com", "sender@example.com");
  const auto message = input("sender@example.com");
  ASSERT_TRUE(send_google_oauth_email("sender@example.com", message).has_value());
  ASSERT_TRUE(send_google_oauth_email("sender@example.com", message).has_value());
  // Two sends and one token request: the second send took its access token from the cache.
  EXPECT_EQ(count("oauth2.googleapis.com", "/token"), 1u);

  // A 403 leaves the token in place; a 401 drops it and the next send refreshes.
  ProviderFake::queue(queued_text("POST", "gmail.googleapis.com", kGmailPath, 403, "{\"error\":\"forbidden\"}"));
  EXPECT_EQ(send_google_oauth_email("sender@example.com", message).error(),
            "Gmail API rejected the email (HTTP 403): {\"error\":\"forbidden\"}");
  ASSERT_TRUE(send_google_oauth_email("sender@example.com", message).has_value());
  EXPECT_EQ(count("oauth2.googleapis.com", "/token"), 1u);
  ProviderFake::queue(queued_text("POST", "gmail.googleapis.com", kGmailPath, 401, "expired"));
  EXPECT_EQ(send_google_oauth_email("sender@example.com", message).error(),
            "Gmail API rejected the email (HTTP 401): expired");
  // Still one, so the send refused with 401 did not fetch a new token and try again by itself. The
  // refresh is left to the next send, which brings the count to two.
  EXPECT_EQ(count("oauth2.googleapis.com", "/token"), 1u);
  ASSERT_TRUE(send_google_oauth_email("sender@example.com", message).has_value());
  EXPECT_EQ(count("oauth2.googleapis.com", "/token"), 2u);
}

TEST_F(ProviderSend, GmailChecksTheSenderBeforeAnyRequest) {
  // The item stored under alias@ names another address.
  save_google("alias@example.com", "sender@example.com");
  // The three refusals differ in what is wrong: here an item is found but belongs to another
  // address, next the item is right but the message names another sender, and last there is no
  // item under the key.
  EXPECT_EQ(send_google_oauth_email("alias@example.com", input("sender@example.com")).error(),
            "The saved Google OAuth credential does not match this sender. Reconnect the Gmail account.");
  save_google("sender@example.com", "sender@example.com");
  EXPECT_EQ(send_google_oauth_email("sender@example.com", input("other@example.com")).error(),
            "The Gmail API sender address must match the connected Google account.");
  EXPECT_EQ(send_google_oauth_email("nobody@example.com", input("nobody@example.com")).error(),
            "No saved Google OAuth credential was found. Reconnect the Gmail sender.");
  // This covers the token endpoint as well, so a mismatch costs no refresh.
  EXPECT_TRUE(ProviderFake::requests().empty());
}

TEST_F(ProviderSend, GmailAnswersAndFailures) {
  save_google("sender@example.com", "sender@example.com");
  // An error that ends in a colon and a space is compared as a prefix, because the rest comes from
  // the JSON parser or the network library. Other texts must match in full.
  struct Case {
    std::string name;
    Json queue;
    std::string error;  // empty: success without threadId
  };
  // The wording depends on whether the provider had accepted the request. After a 200 whose body
  // is cut off or lacks the id, the text warns that the email may have been delivered, so that
  // nobody blindly sends it again. A 500 cut off in the same way carries no such warning.
  const std::vector<Case> cases = {
      {"no thread id", queued("POST", "gmail.googleapis.com", kGmailPath, 200, {{"id", "m-1"}}), ""},
      {"no id", queued("POST", "gmail.googleapis.com", kGmailPath, 200, {{"threadId", "t"}}),
       "Gmail API returned an invalid send response: missing field `id`; the provider accepted the request (HTTP "
       "200), so the email may have been delivered"},
      {"not JSON", queued_text("POST", "gmail.googleapis.com", kGmailPath, 200, "<html>"),
       "Gmail API returned an invalid send response: "},
      {"server error", queued_text("POST", "gmail.googleapis.com", kGmailPath, 500, "backend error"),
       "Gmail API rejected the email (HTTP 500): backend error"},
      {"connection dropped", dropped("POST", "gmail.googleapis.com", kGmailPath), "Gmail API network error: "},
      {"accepted, then the connection closed mid-body",
       Json{{"method", "POST"}, {"host", "gmail.googleapis.com"}, {"path", kGmailPath}, {"action", "truncate"}},
       "Could not read the Gmail API response: transfer closed with 89 bytes remaining to read; the provider accepted "
       "the request (HTTP 200), so the email may have been delivered"},
      {"refused, then the connection closed mid-body",
       Json{{"method", "POST"}, {"host", "gmail.googleapis.com"}, {"path", kGmailPath}, {"action", "truncate"}, {"status", 500}},
       "Could not read the Gmail API response: transfer closed with 89 bytes remaining to read"},
      {"token refresh refused", queued("POST", "oauth2.googleapis.com", "/token", 400, {{"error", "invalid_grant"}}),
       "Google rejected the OAuth refresh token: HTTP status 400 Bad Request"},
  };
  for (const auto& c : cases) {
    ProviderFake::reset();
    // Makes a case begin with a token refresh. The last one needs this: with a token still cached,
    // no request would go to /token and the queued invalid_grant would stay unused.
    invalidate_cached_api_access_token(ApiTokenProvider::google, "sender@example.com");
    ProviderFake::queue(c.queue);
    auto result = send_google_oauth_email("sender@example.com", input("sender@example.com"));
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
      // The missing threadId shows up as null; the key itself stays in the JSON.
      EXPECT_EQ(result->to_json().dump(),
                "{\"success\":true,\"message\":\"Email accepted by the Gmail API.\",\"providerMessageId\":\"m-1\","
                "\"serverResponse\":null}");
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.name;
    if (c.error.ends_with(": "))
      EXPECT_TRUE(result.error().starts_with(c.error) && result.error().size() > c.error.size()) << result.error();
    else
      EXPECT_EQ(result.error(), c.error) << c.name;
  }
}

TEST_F(ProviderSend, AttachmentProblemsComeAfterTheTokenAndBeforeTheSend) {
  save_google("sender@example.com", "sender@example.com");
  auto message = input("sender@example.com");
  // The file is described but not written, so reading it fails. The stated size of 5 does not
  // help, since the content has to come from the disk.
  message.fields.attachments = {EmailAttachmentInput{"1", "gone.pdf", (directory_ / "gone.pdf").string(), 5, "application/pdf"}};
  EXPECT_EQ(send_google_oauth_email("sender@example.com", message).error(),
            "Attachment 'gone.pdf' is no longer available at its saved location.");
  // One token request and no Gmail request show the order: the token is obtained first, then the
  // attachment is read, and a failure there stops the send.
  EXPECT_EQ(count("oauth2.googleapis.com", "/token"), 1u);
  EXPECT_EQ(count("gmail.googleapis.com"), 0u);
}

// ---- Microsoft Graph

TEST_F(ProviderSend, GraphPostsTheJsonMessage) {
  save_microsoft("morgan@example.com", "morgan@example.com");
  auto message = input(" MORGAN@example.com");
  // A missing recipient name is sent to Graph as an empty string, as the expected JSON shows.
  message.fields.to_name.reset();
  // Spaces alone count as no HTML, which switches the body to contentType Text with the plain text
  // as content.
  message.fields.html = "   ";
  message.fields.reply_to_email = " reply@example.com ";
  // The explicit length of 2 is needed because the literal begins with a NUL, which would
  // otherwise end the string at once. The two bytes 00 ff appear below as AP8=, in standard base64
  // with padding, unlike Gmail's raw field.
  message.fields.attachments = {attachment("a.txt", "hello", "text/plain"),
                                attachment("b.bin", std::string("\x00\xff", 2), "application/octet-stream")};
  auto result = send_microsoft_graph_email("morgan@example.com", message);
  ASSERT_TRUE(result.has_value()) << result.error();
  const auto sends = ProviderFake::requests_to("graph.microsoft.com", "/v1.0/me/sendMail");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_TRUE(sends[0].header("authorization").starts_with("Bearer ms-access-"));
  // Compared as parsed JSON, so the order of keys does not matter but an extra or missing key
  // fails. The sender and reply addresses keep their surrounding spaces here; trimming and case
  // folding serve the comparison with the credential and do not alter what is sent.
  EXPECT_EQ(json_body(sends[0]),
            Json::parse(R"({"message":{"subject":"Quarterly update","body":{"contentType":"Text","content":"Hello Kim"},
              "from":{"emailAddress":{"address":" MORGAN@example.com","name":"Sender Name"}},
              "toRecipients":[{"emailAddress":{"address":"kim@example.net","name":""}}],
              "replyTo":[{"emailAddress":{"address":" reply@example.com "}}],
              "attachments":[
                {"@odata.type":"#microsoft.graph.fileAttachment","name":"a.txt","contentType":"text/plain","contentBytes":"aGVsbG8="},
                {"@odata.type":"#microsoft.graph.fileAttachment","name":"b.bin","contentType":"application/octet-stream","contentBytes":"AP8="}]},
              "saveToSentItems":true})"));
  // Graph's answer to sendMail names no message, so the request id stands in as providerMessageId
  // and is repeated in serverResponse.
  const std::string id = *result->provider_message_id;
  EXPECT_TRUE(id.starts_with("request-"));
  EXPECT_EQ(result->to_json().dump(), "{\"success\":true,\"message\":\"Email accepted by Microsoft Graph API.\","
                                      "\"providerMessageId\":\"" + id + "\",\"serverResponse\":\"HTTP 202 Accepted \u00b7 request-id " + id + "\"}");
}

TEST_F(ProviderSend, GraphBodyChoices) {
  auto message = input("m@example.com");
  // A blank reply address leaves the replyTo key out altogether, where an address with spaces
  // around it is passed on.
  message.fields.reply_to_email = "  ";
  // Calls the body builder directly, so this test needs neither a credential nor the fake.
  const Json body = graph_send_mail_body(message);
  EXPECT_EQ(body.at("message").at("body"), Json::parse(R"({"contentType":"HTML","content":"<p>Hello Kim</p>"})"));
  EXPECT_FALSE(body.at("message").contains("replyTo"));
  EXPECT_FALSE(body.at("message").contains("attachments"));
  EXPECT_EQ(body.at("message").at("toRecipients")[0].at("emailAddress").at("name"), "Kim");
  // Tabs and spaces are allowed inside a request id. A byte outside ASCII discards the whole
  // value, not just the byte, and gives the same result as a missing header.
  EXPECT_EQ(graph_request_id(std::string("abc\tdef 1")), "abc\tdef 1");
  EXPECT_EQ(graph_request_id(std::string("caf\xc3\xa9")), std::nullopt);
  EXPECT_EQ(graph_request_id(std::nullopt), std::nullopt);
}

TEST_F(ProviderSend, GraphAcceptsOnly202) {
  // The item lies under one address and names another, an arrangement that the Gmail send refuses.
  save_microsoft("alias@example.com", "morgan@example.com");
  struct Case {
    std::string name;
    Json queue;
    std::string error;
  };
  const std::string path = "/v1.0/me/sendMail";
  // Success here means 202 exactly, so even a 200 is reported as a rejection with its body. A 202
  // without a request id still succeeds, with null in place of the id.
  const std::vector<Case> cases = {
      {"200 instead of 202", queued_text("POST", "graph.microsoft.com", path, 200, "{}"),
       "Microsoft Graph rejected the email (HTTP 200): {}"},
      {"202 without request id", queued_text("POST", "graph.microsoft.com", path, 202, ""), ""},
      {"refused", queued_text("POST", "graph.microsoft.com", path, 400, "{\"error\":{\"code\":\"ErrorInvalidRecipients\"}}"),
       "Microsoft Graph rejected the email (HTTP 400): {\"error\":{\"code\":\"ErrorInvalidRecipients\"}}"},
      {"dropped", dropped("POST", "graph.microsoft.com", path), "Microsoft Graph network error: "},
  };
  for (const auto& c : cases) {
    ProviderFake::reset();
    // The cached token can stay from case to case: the queued answers concern sendMail alone, and
    // none of them is a 401.
    ProviderFake::queue(c.queue);
    // The account key itself is not compared with the credential's address.
    auto result = send_microsoft_graph_email("alias@example.com", input("morgan@example.com"));
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
      EXPECT_EQ(result->to_json().dump(), "{\"success\":true,\"message\":\"Email accepted by Microsoft Graph API.\","
                                          "\"providerMessageId\":null,\"serverResponse\":\"HTTP 202 Accepted\"}");
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.name;
    if (c.error.ends_with(": "))
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    else
      EXPECT_EQ(result.error(), c.error) << c.name;
  }
  EXPECT_EQ(send_microsoft_graph_email("alias@example.com", input("alias@example.com")).error(),
            "The Microsoft Graph sender address must match the connected Microsoft account.");
}

TEST_F(ProviderSend, GraphTokenFollowsTheStoredRefreshToken) {
  save_microsoft("morgan@example.com", "morgan@example.com");
  const auto message = input("morgan@example.com");
  const std::string token_path = "/common/oauth2/v2.0/token";
  // The refresh rotates the refresh token: it is stored, and the cached entry keeps the old
  // fingerprint, so the next send refreshes once more.
  ProviderFake::queue(queued("POST", "login.microsoftonline.com", token_path, 200,
                             {{"access_token", "ms-access-rotated"}, {"refresh_token", "ms-refresh-2"}}));
  ASSERT_TRUE(send_microsoft_graph_email("morgan@example.com", message).has_value());
  // Reads the store itself, to show that the rotated refresh token was saved and not merely used
  // in memory.
  EXPECT_NE(store_.store().peek(signin::kMicrosoftCredentialService, "morgan@example.com").value_or("").find("ms-refresh-2"),
            std::string::npos);
  ASSERT_TRUE(send_microsoft_graph_email("morgan@example.com", message).has_value());
  ASSERT_TRUE(send_microsoft_graph_email("morgan@example.com", message).has_value());
  // Three sends, two refreshes: the first fetches and rotates, the second finds an entry made from
  // ms-refresh-1 while the store holds ms-refresh-2, and the third finds a matching entry.
  EXPECT_EQ(count("login.microsoftonline.com", token_path), 2u);

  // A 401 empties the entry.
  ProviderFake::queue(queued_text("POST", "graph.microsoft.com", "/v1.0/me/sendMail", 401, "expired"));
  // The refused send fails without a refresh of its own; the send after it makes the third token
  // request.
  EXPECT_FALSE(send_microsoft_graph_email("morgan@example.com", message).has_value());
  ASSERT_TRUE(send_microsoft_graph_email("morgan@example.com", message).has_value());
  EXPECT_EQ(count("login.microsoftonline.com", token_path), 3u);

  // The user reconnected: a new refresh token means a new access token.
  save_microsoft("morgan@example.com", "morgan@example.com", "ms-refresh-new");
  // The cached token was not refused this time. It is passed over because the refresh token it was
  // made from is no longer the stored one, so a reconnected account does not go on using the
  // former login's token.
  ASSERT_TRUE(send_microsoft_graph_email("morgan@example.com", message).has_value());
  EXPECT_EQ(count("login.microsoftonline.com", token_path), 4u);
  const auto refreshes = ProviderFake::requests_to("login.microsoftonline.com", token_path);
  // The latest refresh must carry the new token; the count alone would also rise if the old one
  // had been sent again.
  EXPECT_NE(refreshes.back().body.find("refresh_token=ms-refresh-new"), std::string::npos);
}

// ---- Zoho Mail

TEST_F(ProviderSend, ZohoSendsOneRequestWithoutAttachments) {
  save_zoho("zed@example.com");
  // The capitals don't prevent the match with the saved account, and fromAddress goes out as
  // typed.
  auto message = input("Zed@Example.com");
  message.fields.reply_to_email = " reply@example.com";
  auto result = send_zoho_mail_email("zed@example.com", message);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(count("accounts.zoho.eu", "/oauth/v2/token"), 1u);
  const auto mail = ProviderFake::requests_to("mail.zoho.eu");
  ASSERT_EQ(mail.size(), 1u);
  // The account id in the path comes from the saved credential, so no extra request is needed to
  // look it up.
  EXPECT_EQ(mail[0].path, "/api/accounts/zoho-account-1/messages");
  EXPECT_TRUE(mail[0].header("authorization").starts_with("Zoho-oauthtoken zoho-access-"));
  EXPECT_EQ(mail[0].header("accept"), "application/json");
  // HTML wins over the plain text when it is not blank, and mailFormat has to say which of the two
  // content holds.
  EXPECT_EQ(json_body(mail[0]), Json::parse(R"({"fromAddress":"Zed@Example.com","toAddress":"kim@example.net",
      "subject":"Quarterly update","content":"<p>Hello Kim</p>","mailFormat":"html","replyTo":" reply@example.com"})"));
  const std::string id = *result->provider_message_id;
  EXPECT_TRUE(id.starts_with("zoho-message-"));
  // serverResponse repeats the reply character for character, including the spaces after the
  // colons, behind the status. The id is picked out of data.messageId separately.
  EXPECT_EQ(result->server_response,
            "HTTP 200 \u00b7 {\"status\": {\"code\": 200, \"description\": \"success\"}, \"data\": {\"messageId\": \"" + id + "\"}}");
}

TEST_F(ProviderSend, ZohoUploadsEachAttachmentFirst) {
  save_zoho("zed@example.com");
  auto message = input("zed@example.com");
  // The blank HTML selects the plain text with mailFormat plaintext, and the blank reply address
  // below drops replyTo from the JSON.
  message.fields.html = " ";
  message.fields.reply_to_email = "  ";
  message.fields.attachments = {attachment("a b.txt", "first", "text/plain"),
                                attachment("c.pdf", std::string("%PDF\x00\xff", 6), "application/pdf")};
  // The second upload answers without attachmentName and with a storeName that is not text.
  ProviderFake::queue(queued("POST", "mail.zoho.eu", "/api/accounts/zoho-account-1/messages/attachments", 200,
                             {{"data", {{"storeName", "s-1"}, {"attachmentPath", "/p/1"}, {"attachmentName", "a b.txt"}}}}));
  // Both upload answers wait on the same path and are handed out in the order they were queued, so
  // the first belongs to a b.txt and this one to c.pdf.
  ProviderFake::queue(queued("POST", "mail.zoho.eu", "/api/accounts/zoho-account-1/messages/attachments", 200,
                             {{"data", {{"attachmentPath", "/p/2"}, {"storeName", 7}}}}));
  // The id is spelled messageID here and messageId in the fake's standard reply; the send has to
  // accept both.
  ProviderFake::queue(queued("POST", "mail.zoho.eu", "/api/accounts/zoho-account-1/messages", 200,
                             {{"data", {{"messageID", "capital-D"}}}}));
  auto result = send_zoho_mail_email("zed@example.com", message);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->provider_message_id, "capital-D");
  const auto mail = ProviderFake::requests_to("mail.zoho.eu");
  // Two uploads, then the message. The order matters because the message refers to the files by
  // the storeName and attachmentPath that the uploads returned.
  ASSERT_EQ(mail.size(), 3u);
  EXPECT_EQ(mail[0].path, "/api/accounts/zoho-account-1/messages/attachments");
  // The file name travels in the query, form encoded, so its space becomes a plus.
  EXPECT_EQ(mail[0].query, "fileName=a+b.txt&isInline=false");
  EXPECT_EQ(mail[0].header("content-type"), "text/plain");
  // The upload body is the bare file content, with neither base64 nor a multipart wrapper; the
  // type goes in the Content-Type header.
  EXPECT_EQ(mail[0].body, "first");
  EXPECT_EQ(mail[1].query, "fileName=c.pdf&isInline=false");
  EXPECT_EQ(mail[1].header("content-type"), "application/pdf");
  EXPECT_EQ(mail[1].body, std::string("%PDF\x00\xff", 6));
  // Shows how gaps in an upload answer are filled: the missing attachmentName becomes the local
  // name c.pdf, and the numeric storeName 7 becomes an empty string without failing the send.
  EXPECT_EQ(json_body(mail[2]), Json::parse(R"({"fromAddress":"zed@example.com","toAddress":"kim@example.net",
      "subject":"Quarterly update","content":"Hello Kim","mailFormat":"plaintext","attachments":[
      {"storeName":"s-1","attachmentPath":"/p/1","attachmentName":"a b.txt"},
      {"storeName":"","attachmentPath":"/p/2","attachmentName":"c.pdf"}]})"));
}

TEST_F(ProviderSend, ZohoFailuresAndRefusals) {
  save_zoho("zed@example.com");
  const std::string uploads = "/api/accounts/zoho-account-1/messages/attachments";
  const std::string messages = "/api/accounts/zoho-account-1/messages";
  struct Case {
    std::string name;
    Json queue;
    std::string error;
    // True for the two rows that answer 401, one at the upload and one at the message, so both
    // steps must drop the token. A 400, a bad reply or a dropped connection says nothing against
    // the token and leaves it cached.
    bool drops_token;
  };
  const std::vector<Case> cases = {
      {"upload refused", queued_text("POST", "mail.zoho.eu", uploads, 401, "{\"code\":401}"),
       "Zoho Mail could not upload attachment 'a.txt' (HTTP 401): {\"code\":401}", true},
      {"upload answer not JSON", queued_text("POST", "mail.zoho.eu", uploads, 200, "ok"),
       "Zoho returned an invalid attachment response: ", false},
      {"upload answer without data", queued("POST", "mail.zoho.eu", uploads, 200, {{"status", {{"code", 200}}}}),
       "Zoho attachment response did not contain data.", false},
      {"upload dropped", dropped("POST", "mail.zoho.eu", uploads), "Zoho attachment upload network error: ", false},
      {"message refused", queued_text("POST", "mail.zoho.eu", messages, 401, "denied"),
       "Zoho Mail API rejected the email (HTTP 401): denied", true},
      {"message bad request", queued_text("POST", "mail.zoho.eu", messages, 400, "bad"),
       "Zoho Mail API rejected the email (HTTP 400): bad", false},
      {"message dropped", dropped("POST", "mail.zoho.eu", messages), "Zoho Mail API network error: ", false},
  };
  for (const auto& c : cases) {
    ProviderFake::reset();
    // Lets a case start without a token, so that one found in the cache afterwards was stored by
    // this very send.
    invalidate_cached_api_access_token(ApiTokenProvider::zoho, "zed@example.com");
    ProviderFake::queue(c.queue);
    auto message = input("zed@example.com");
    // The attachment is there in the message rows too. Their upload gets the fake's standard
    // answer, and the queued one is met at the second step.
    message.fields.attachments = {attachment("a.txt", "x", "text/plain")};
    auto result = send_zoho_mail_email("zed@example.com", message);
    ASSERT_FALSE(result.has_value()) << c.name;
    if (c.error.ends_with(": "))
      EXPECT_TRUE(result.error().starts_with(c.error)) << c.name << ": " << result.error();
    else
      EXPECT_EQ(result.error(), c.error) << c.name;
    // The token is still cached unless the provider answered 401.
    EXPECT_EQ(get_cached_api_access_token(ApiTokenProvider::zoho, "zed@example.com", "zoho-refresh-1").has_value(),
              !c.drops_token)
        << c.name;
  }
  // A 2xx answer that is not JSON still succeeds.
  ProviderFake::reset();
  // With no attachment there is no upload, and the queued answer meets the message request.
  // Another 2xx status than 200 counts as accepted too.
  ProviderFake::queue(queued_text("POST", "mail.zoho.eu", messages, 201, "queued"));
  auto plain = send_zoho_mail_email("zed@example.com", input("zed@example.com"));
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(plain->to_json().dump(), "{\"success\":true,\"message\":\"Email accepted by Zoho Mail API.\","
                                     "\"providerMessageId\":null,\"serverResponse\":\"HTTP 201 \u00b7 queued\"}");
  // The part before the @ agrees and just the domain differs, so the whole address is compared.
  EXPECT_EQ(send_zoho_mail_email("zed@example.com", input("zed@other.example")).error(),
            "The Zoho Mail sender address must match the connected Zoho account.");
}

// ---- Every send and upload reaches the provider at most once

// The fake closes the connection after reading the request. On a connection kept from an earlier
// request libcurl would post the request again on a fresh one; a second e-mail must never follow.
TEST_F(ProviderSend, SendsAndUploadsReachTheProviderAtMostOnce) {
  save_google("sender@example.com", "sender@example.com");
  save_microsoft("morgan@example.com", "morgan@example.com");
  save_zoho("zed@example.com");
  const std::string uploads = "/api/accounts/zoho-account-1/messages/attachments";
  const std::string messages = "/api/accounts/zoho-account-1/messages";
  struct Case {
    std::string name;
    std::string host;
    std::string path;  // where the connection is dropped
    // Wraps a provider's send so that one loop can run the four rows, although their result types
    // may differ.
    std::function<std::expected<std::string, std::string>()> send;
    std::string error;  // the start of the failure text
    // False for the upload: when that fails, the message has not been sent yet, so a warning about
    // a possible delivery would be wrong. For the three sends the request was read in full and its
    // outcome is unknown.
    bool may_have_been_delivered;
  };
  // Brings the send results to one type. The success text is arbitrary, since the loop looks just
  // at success or the error.
  auto error_of = [](auto result) -> std::expected<std::string, std::string> {
    if (result) return "sent";
    return std::unexpected(result.error());
  };
  auto with_attachment = [&] {
    auto message = input("zed@example.com");
    message.fields.attachments = {attachment("a.txt", "x", "text/plain")};
    return message;
  };
  // The rows capture local variables by reference, which works because they are called before this
  // test returns.
  const std::vector<Case> cases = {
      {"Gmail send", "gmail.googleapis.com", kGmailPath,
       [&] { return error_of(send_google_oauth_email("sender@example.com", input("sender@example.com"))); },
       "Gmail API network error: ", true},
      {"Graph send", "graph.microsoft.com", "/v1.0/me/sendMail",
       [&] { return error_of(send_microsoft_graph_email("morgan@example.com", input("morgan@example.com"))); },
       "Microsoft Graph network error: ", true},
      {"Zoho send", "mail.zoho.eu", messages,
       [&] { return error_of(send_zoho_mail_email("zed@example.com", input("zed@example.com"))); },
       "Zoho Mail API network error: ", true},
      {"Zoho upload", "mail.zoho.eu", uploads,
       [&] { return error_of(send_zoho_mail_email("zed@example.com", with_attachment())); },
       "Zoho attachment upload network error: ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderFake::reset();
    // A first send leaves a kept connection to the host, which the next request reuses.
    auto first = c.send();
    // Without a successful first send there would be no kept connection, and the case below would
    // prove nothing.
    ASSERT_TRUE(first.has_value()) << first.error();
    // Clears the first send's records, so the count further down covers the second send alone.
    ProviderFake::reset();
    ProviderFake::queue(dropped("POST", c.host, c.path));
    auto failed = c.send();
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with(c.error)) << failed.error();
    // Compares two truth values, so the warning must be present for the sends and absent for the
    // upload.
    EXPECT_EQ(failed.error().find("may have been delivered") != std::string::npos, c.may_have_been_delivered)
        << failed.error();
    EXPECT_EQ(count(c.host, c.path), 1u) << "the request went out once";
    if (c.path == uploads) {
      // The upload path begins with the message path, so this count of zero also depends on paths
      // being compared whole and not as prefixes.
      EXPECT_EQ(count(c.host, messages), 0u) << "no message without its attachment";
    }
  }
}

// ---- Commands

class Answer final : public commands::Resolver {
 public:
  // Both outcomes end up in one string, told apart by their prefix, so a test can check the kind
  // of answer and its content together.
  void resolve(std::string result_json) override { set("resolve: " + result_json); }
  void reject(std::string message) override { set("reject: " + message); }
  std::string wait() {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting, so an answer that arrived earlier is not missed, and
    // a spurious wake-up goes back to waiting. After 30 seconds the placeholder text makes the
    // test fail instead of hanging.
    changed_.wait_for(lock, std::chrono::seconds(30), [this] { return text_.has_value(); });
    return text_.value_or("<no answer>");
  }

 private:
  void set(std::string text) {
    // The answer comes from a worker thread while the test waits, so the text is written under the
    // same mutex that wait holds when it looks.
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  // Empty until an answer has come; wait uses that as its signal, so even an empty result counts
  // as an answer.
  std::optional<std::string> text_;
};

TEST_F(ProviderSend, CommandsRunOnTheWorkerPool) {
  commands::CommandTable table;
  // No log is given, so the default one is used, and the call below leaves out handOver, which
  // shows that the argument is optional.
  register_provider_send_commands(table);
  ASSERT_EQ(table.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> tasks = {{"send_google_oauth_email", "Gmail API send"},
                                                                  {"send_microsoft_graph_email", "Microsoft Graph send"},
                                                                  {"send_zoho_mail_email", "Zoho Mail send"}};
  // These lookups have to happen here, because the table is moved into the dispatcher further
  // down.
  for (const auto& [name, task] : tasks) {
    ASSERT_NE(table.find(name), nullptr) << name;
    EXPECT_EQ(table.find(name)->mode, commands::Mode::async);
    EXPECT_EQ(table.find(name)->task_name, task);
  }
  // Declared before the dispatcher that uses it, and therefore destroyed after it.
  commands::WorkerPool pool;
  commands::Dispatcher dispatcher(std::move(table), pool);
  save_zoho("zed@example.com");
  // The null html and the absent toName are accepted, so an input needs neither of them.
  const Json send_input = {{"fromName", "Z"}, {"fromEmail", "zed@example.com"}, {"toEmail", "kim@example.net"},
                           {"subject", "s"},  {"plainText", "p"},               {"html", nullptr}};
  // Shared ownership keeps the object alive for a late answer even if the test has given up
  // waiting.
  auto answer = std::make_shared<Answer>();
  ASSERT_TRUE(dispatcher.dispatch("send_zoho_mail_email", Json{{"accountKey", "zed@example.com"}, {"input", send_input}}, answer));
  const std::string text = answer->wait();
  EXPECT_TRUE(text.starts_with("resolve: {\"success\":true,\"message\":\"Email accepted by Zoho Mail API.\"")) << text;
  auto missing = std::make_shared<Answer>();
  // dispatch reports true although accountKey is missing: the command was found, and the bad
  // arguments come back through reject. A caller that looks at the return value alone would miss
  // the failure.
  ASSERT_TRUE(dispatcher.dispatch("send_google_oauth_email", Json{{"input", send_input}}, missing));
  EXPECT_EQ(missing->wait(), "reject: invalid args `accountKey` for command `send_google_oauth_email`: command "
                             "send_google_oauth_email missing required key accountKey");
}

}  // namespace
}  // namespace velmora::mail
