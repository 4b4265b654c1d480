// Token refreshes and connection checks against the fake provider.

#include <gtest/gtest.h>

#include "core/mail/access_token_cache.h"
#include "core/mail/access_token_for_send.h"
#include "core/mail/provider_http_client.h"
#include "core/signin/connection_checks.h"
#include "core/signin/oauth_credentials.h"
#include "core/signin/provider_fake_peer.h"
#include "core/signin/token_refresh.h"

namespace velmora::signin {
namespace {

using commands::Json;
using testing::CredentialStoreScope;
using testing::EnvironmentScope;
using testing::ProviderFake;
using Operation = platform::MemoryCredentialStore::Operation;

// The fields are set by position, so this list has to follow the member order of the struct;
// several neighbours are strings, and a swapped pair would still compile. The last value,
// "velmora", selects the built-in client, whose id comes from the fixture's environment.
StoredOAuthCredential oauth_credential(std::string email, std::string refresh) {
  return {std::move(refresh), {"openid"}, "id-1", std::move(email), "2025-01-01T00:00:00+00:00", "velmora"};
}

// The credential names eu and its servers while the fixture configures us, so a test can tell
// which of the two a refresh follows.
StoredZohoOAuthCredential zoho_credential(std::string email) {
  return {"zoho-refresh-1", {"ZohoMail.accounts.READ"}, "zoho-account-1", std::move(email), "t", "velmora", "eu",
          "https://accounts.zoho.eu", "https://mail.zoho.eu"};
}

// Builds one entry for ProviderFake::queue with a JSON body. Tests that need exact body bytes
// write the entry by hand with "body" instead, and a dropped connection uses "action".
Json answer(std::string method, std::string host, std::string path, Json json, int status = 200) {
  return Json{{"method", method}, {"host", host}, {"path", path}, {"status", status}, {"json", std::move(json)}};
}

// GoogleTest builds a new fixture object for each test, so the store and the environment are set
// up afresh before SetUp runs. With nothing queued the fake answers by itself with a success,
// which is why many tests queue an answer just for the failing or special step.
class TokenRefresh : public ::testing::Test {
 protected:
  // Clears what an earlier test left in the fake; the exact request counts below depend on
  // starting from none.
  void SetUp() override { ProviderFake::reset(); }
  CredentialStoreScope store_;
  // The built-in clients of the three providers. Google alone gets a secret, and the request
  // bodies expected below differ accordingly.
  EnvironmentScope environment_{{"VELMORA_GOOGLE_CLIENT_ID", "gid"},
                                {"VELMORA_GOOGLE_CLIENT_SECRET", "gsecret"},
                                {"VELMORA_MICROSOFT_CLIENT_ID", "mid"},
                                {"VELMORA_MICROSOFT_TENANT", "organizations"},
                                {"VELMORA_ZOHO_CLIENT_ID", "zid"},
                                {"VELMORA_ZOHO_REGION", "us"}};
};

TEST_F(TokenRefresh, GooglePostsTheRefreshTokenWithTheSecretLast) {
  auto token = refresh_google_access_token(oauth_credential("g@example.com", "google-refresh-1"));
  ASSERT_TRUE(token.has_value()) << token.error();
  EXPECT_TRUE(token->starts_with("google-access-"));
  const auto requests = ProviderFake::requests_to("oauth2.googleapis.com", "/token");
  ASSERT_EQ(requests.size(), 1u);
  // The whole form body is compared as text, so a changed field order fails here as well as a
  // changed value.
  EXPECT_EQ(requests[0].body, "client_id=gid&refresh_token=google-refresh-1&grant_type=refresh_token&client_secret=gsecret");

  // The queued answer serves the next matching request. For Google the error carries the status
  // line but not the body: "invalid_grant" does not show up in the expected text.
  ProviderFake::queue(answer("POST", "oauth2.googleapis.com", "/token", {{"error", "invalid_grant"}}, 400));
  EXPECT_EQ(refresh_google_access_token(oauth_credential("g@example.com", "revoked")).error(),
            "Google rejected the OAuth refresh token: HTTP status 400 Bad Request");
  // Status 200 without access_token passes the status check and fails in decoding, which names the
  // missing field.
  ProviderFake::queue(answer("POST", "oauth2.googleapis.com", "/token", {{"token_type", "Bearer"}}));
  EXPECT_EQ(refresh_google_access_token(oauth_credential("g@example.com", "r")).error(),
            "Google returned an invalid refresh-token response: missing field `access_token`");
  // Dropped without an answer (twice: curl sends again once when a reused connection was closed).
  const Json close{{"method", "POST"}, {"host", "oauth2.googleapis.com"}, {"path", "/token"}, {"action", "close"}};
  ProviderFake::queue(Json::array({close, close}));
  // The prefix alone is compared because the rest is transport text. A lost connection shares this
  // prefix with the HTTP 400 case above.
  EXPECT_TRUE(refresh_google_access_token(oauth_credential("g@example.com", "r"))
                  .error()
                  .starts_with("Google rejected the OAuth refresh token: "));
}

TEST_F(TokenRefresh, MicrosoftStoresARotatedRefreshToken) {
  const auto original = oauth_credential("m@example.com", "ms-refresh-1");
  ASSERT_TRUE(save_microsoft_oauth_credential(original).has_value());
  // A snapshot of the stored text, so that the check after the refresh covers the complete item
  // and not just its token.
  const auto stored_before = store_.store().peek(kMicrosoftCredentialService, "m@example.com");

  // No refresh token in the answer: the item stays as it is.
  auto token = refresh_microsoft_access_token(original);
  ASSERT_TRUE(token.has_value()) << token.error();
  EXPECT_EQ(store_.store().peek(kMicrosoftCredentialService, "m@example.com"), stored_before);
  const auto requests = ProviderFake::requests_to("login.microsoftonline.com", "/organizations/oauth2/v2.0/token");
  ASSERT_EQ(requests.size(), 1u);
  // The spaces between the scopes appear as "+" in the form encoding. The tenant is not in the
  // body: it is the "organizations" part of the request path.
  EXPECT_EQ(requests[0].body,
            "client_id=mid&grant_type=refresh_token&refresh_token=ms-refresh-1&scope=openid+profile+email+offline_access+"
            "User.Read+Mail.Send");

  // A rotated token replaces only refreshToken.
  ProviderFake::queue(answer("POST", "login.microsoftonline.com", "/organizations/oauth2/v2.0/token",
                             {{"access_token", "ms-access-9"}, {"refresh_token", "ms-refresh-2"}}));
  // value_or turns a failed refresh into a plain mismatch, where reading the value of a failed
  // result would be undefined.
  EXPECT_EQ(refresh_microsoft_access_token(original).value_or(""), "ms-access-9");
  // The expected item is the original with one field changed. Comparing its complete JSON shows
  // that email, scopes and the other fields survive the rewrite.
  auto rotated = original;
  rotated.refresh_token = "ms-refresh-2";
  EXPECT_EQ(store_.store().peek(kMicrosoftCredentialService, "m@example.com").value_or(""), rotated.to_json().dump());

  // A failing store does not fail the refresh.
  store_.store().set_failure(Operation::write, "locked");
  ProviderFake::queue(answer("POST", "login.microsoftonline.com", "/organizations/oauth2/v2.0/token",
                             {{"access_token", "ms-access-10"}, {"refresh_token", "ms-refresh-3"}}));
  EXPECT_EQ(refresh_microsoft_access_token(rotated).value_or(""), "ms-access-10");
}

// A refresh that was under way when the sender was deleted writes nothing back: neither the
// rotated refresh token into the store nor the access token into the cache of the sends.
TEST_F(TokenRefresh, NothingOfADeletedCredentialComesBack) {
  ASSERT_TRUE(save_microsoft_oauth_credential(oauth_credential("gone@example.com", "ms-refresh-1")).has_value());
  // Read before the deletion: this copy plays the part of a send that already holds the credential
  // when the sender is removed.
  auto microsoft = read_microsoft_oauth_credential("gone@example.com");
  ASSERT_TRUE(microsoft.has_value());
  ASSERT_TRUE(delete_microsoft_oauth_credential("gone@example.com").has_value());
  ProviderFake::queue(answer("POST", "login.microsoftonline.com", "/organizations/oauth2/v2.0/token",
                             {{"access_token", "ms-access-9"}, {"refresh_token", "ms-refresh-2"}}));
  // The send under way still gets its access token; what the deletion prevents is keeping anything
  // for later.
  EXPECT_EQ(mail::microsoft_access_token_for_send("gone@example.com", *microsoft).value_or(""), "ms-access-9");
  EXPECT_EQ(store_.store().peek(kMicrosoftCredentialService, "gone@example.com"), std::nullopt);
  // The cache lookup takes provider, email and refresh token together, so this asks for the very
  // entry the send would have left, under ms-refresh-1.
  EXPECT_FALSE(mail::get_cached_api_access_token(mail::ApiTokenProvider::microsoft, "gone@example.com", "ms-refresh-1"));

  ASSERT_TRUE(save_google_oauth_credential(oauth_credential("gone@example.com", "google-refresh-1")).has_value());
  auto google = read_google_oauth_credential("gone@example.com");
  ASSERT_TRUE(google.has_value());
  ASSERT_TRUE(delete_google_oauth_credential("gone@example.com").has_value());
  // No answer is queued, so the token text is the fake's own and the test looks just at success.
  // Google has no rotated token to store, which leaves the cache as the one place to check.
  EXPECT_TRUE(mail::google_access_token_for_send("gone@example.com", *google).has_value());
  EXPECT_FALSE(mail::get_cached_api_access_token(mail::ApiTokenProvider::google, "gone@example.com", "google-refresh-1"));

  // While the credential is stored, both are kept as before.
  ASSERT_TRUE(save_microsoft_oauth_credential(oauth_credential("kept@example.com", "ms-refresh-1")).has_value());
  ProviderFake::queue(answer("POST", "login.microsoftonline.com", "/organizations/oauth2/v2.0/token",
                             {{"access_token", "ms-access-10"}, {"refresh_token", "ms-refresh-2"}}));
  EXPECT_EQ(mail::microsoft_access_token_for_send("kept@example.com", oauth_credential("kept@example.com", "ms-refresh-1"))
                .value_or(""),
            "ms-access-10");
  EXPECT_EQ(read_microsoft_oauth_credential("kept@example.com")->refresh_token, "ms-refresh-2");
  // The entry is found under the refresh token the send started with, ms-refresh-1, although the
  // store now holds ms-refresh-2.
  EXPECT_EQ(mail::get_cached_api_access_token(mail::ApiTokenProvider::microsoft, "kept@example.com", "ms-refresh-1"),
            "ms-access-10");
  // The cache is not a member of the fixture, so the entry is dropped here and not left for later
  // tests.
  mail::invalidate_cached_api_access_token(mail::ApiTokenProvider::microsoft, "kept@example.com");
}

TEST_F(TokenRefresh, MicrosoftAndZohoFailuresCarryTheBody) {
  // One row of the table: the refresh to run, the answer to queue for it and the complete error
  // text expected.
  struct Case {
    std::function<std::expected<std::string, std::string>()> refresh;
    Json queued;
    std::string error;
  };
  const auto microsoft = [] { return refresh_microsoft_access_token(oauth_credential("m@example.com", "r")); };
  const auto zoho = [] { return refresh_zoho_access_token(zoho_credential("z@example.com")); };
  const std::string ms_token = "/organizations/oauth2/v2.0/token";
  // A refused status puts the code and the raw body into the message. Zoho can also report an
  // error with status 200, so there a missing access_token yields the "error" field, or the whole
  // body if that is absent too. A token of the wrong type is a decoding error instead. Rows with
  // "json" are written out by the fake, hence the space after the colon in the fourth expected
  // text.
  const std::vector<Case> cases = {
      {microsoft, Json{{"method", "POST"}, {"host", "login.microsoftonline.com"}, {"path", ms_token}, {"status", 400},
                       {"body", "{\"error\":\"invalid_grant\"}"}},
       "Microsoft rejected the OAuth token refresh (HTTP 400): {\"error\":\"invalid_grant\"}"},
      {microsoft, answer("POST", "login.microsoftonline.com", ms_token, {{"refresh_token", "x"}}),
       "Microsoft returned an invalid token response: missing field `access_token`"},
      {zoho, answer("POST", "accounts.zoho.eu", "/oauth/v2/token", {{"error", "invalid_code"}}),
       "Zoho token refresh did not return an access token: invalid_code"},
      {zoho, answer("POST", "accounts.zoho.eu", "/oauth/v2/token", {{"token_type", "Bearer"}}),
       "Zoho token refresh did not return an access token: {\"token_type\": \"Bearer\"}"},
      {zoho, Json{{"method", "POST"}, {"host", "accounts.zoho.eu"}, {"path", "/oauth/v2/token"}, {"status", 503},
                  {"body", "busy"}},
       "Zoho rejected the OAuth token refresh (HTTP 503): busy"},
      {zoho, answer("POST", "accounts.zoho.eu", "/oauth/v2/token", {{"access_token", 5}}),
       "Zoho returned an invalid token response: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    // Queued just before its own refresh, so an answer cannot be taken by the refresh of another
    // row.
    ProviderFake::queue(c.queued);
    auto token = c.refresh();
    // Stops before error() is read, since that is undefined on a result holding a value. The
    // expected text identifies the row in the output.
    ASSERT_FALSE(token.has_value()) << c.error;
    EXPECT_EQ(token.error(), c.error);
  }
  // Two closes are queued because curl may repeat the request once on a fresh connection; a single
  // one could let the repeat succeed.
  const Json close{{"method", "POST"}, {"host", "accounts.zoho.eu"}, {"path", "/oauth/v2/token"}, {"action", "close"}};
  ProviderFake::queue(Json::array({close, close}));
  const auto dropped = zoho();
  ASSERT_FALSE(dropped.has_value());
  EXPECT_TRUE(dropped.error().starts_with("Zoho token refresh network error: ")) << dropped.error();
}

TEST_F(TokenRefresh, ZohoUsesTheStoredAccountsServer) {
  // The configured region is us; the credential says eu.
  auto token = refresh_zoho_access_token(zoho_credential("z@example.com"));
  ASSERT_TRUE(token.has_value()) << token.error();
  const auto requests = ProviderFake::requests_to("accounts.zoho.eu", "/oauth/v2/token");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, "client_id=zid&grant_type=refresh_token&refresh_token=zoho-refresh-1");
  // No path is given, so this covers any request to the us accounts server, the one the
  // environment would have selected.
  EXPECT_TRUE(ProviderFake::requests_to("accounts.zoho.com").empty());
}

TEST_F(TokenRefresh, ARemovedClientFailsTheRefresh) {
  auto credential = oauth_credential("g@example.com", "r");
  // The fixture's store starts empty, so "custom" names a client that is not there. The built-in
  // Google client is configured, yet it is not used as a substitute.
  credential.configuration_source = "custom";
  EXPECT_EQ(refresh_google_access_token(credential).error(),
            "No custom Google OAuth JSON configuration is stored. Import a Desktop app credentials JSON file first.");
  // The nullopt removes the variable that the fixture set. The scope is local, so it ends before
  // the fixture's own scope does.
  EnvironmentScope unset{{"VELMORA_ZOHO_CLIENT_ID", std::nullopt}};
  EXPECT_EQ(refresh_zoho_access_token(zoho_credential("z@example.com")).error(),
            "Velmora-owned Zoho OAuth is not configured in this build. Save a custom Zoho client ID instead.");
  // Both refreshes failed while looking up the client, before anything was sent to a provider.
  EXPECT_TRUE(ProviderFake::requests().empty());
}

TEST_F(TokenRefresh, ChecksRefreshEveryTimeAndCompareTheProfile) {
  ASSERT_TRUE(save_google_oauth_credential(oauth_credential("sender@example.com", "google-refresh-1")).has_value());
  // A cached access token is not used by a check.
  mail::put_cached_api_access_token(mail::ApiTokenProvider::google, "sender@example.com", "google-refresh-1", "cached");
  auto google = verify_google_oauth_connection(" Sender@Example.com ");
  ASSERT_TRUE(google.has_value()) << google.error();
  EXPECT_EQ(google->to_json().dump(),
            "{\"success\":true,\"email\":\"sender@example.com\",\"name\":\"Sam Sender\",\"providerAccountId\":"
            "\"google-sub-1\",\"message\":\"The Gmail OAuth connection is valid.\"}");
  // One token request shows that the check went to the provider although a cached token was at
  // hand.
  EXPECT_EQ(ProviderFake::requests_to("oauth2.googleapis.com", "/token").size(), 1u);
  // Just the profile is queued; the token refresh before it succeeds with the fake's own answer,
  // so the mismatch comes from the email comparison.
  ProviderFake::queue(answer("GET", "openidconnect.googleapis.com", "/v1/userinfo",
                             {{"sub", "s"}, {"email", "someone-else@example.com"}}));
  EXPECT_EQ(verify_google_oauth_connection("sender@example.com").error(),
            "The refreshed Google profile does not match the saved sender account.");

  ASSERT_TRUE(save_microsoft_oauth_credential(oauth_credential("morgan@example.com", "ms-refresh-1")).has_value());
  // "mail" is taken before userPrincipalName, otherwise "u" would fail the match. Its capitals do
  // not matter in the comparison with the saved address.
  ProviderFake::queue(answer("GET", "graph.microsoft.com", "/v1.0/me",
                             {{"id", "ms-user-1"}, {"displayName", "  "}, {"mail", "Morgan@Example.com"},
                              {"userPrincipalName", "u"}}));
  auto microsoft = verify_microsoft_oauth_connection("morgan@example.com");
  ASSERT_TRUE(microsoft.has_value()) << microsoft.error();
  EXPECT_EQ(microsoft->name, "  ");  // as received, unlike the sign-in
  EXPECT_EQ(microsoft->message, "The Microsoft Graph OAuth connection is valid.");
  // Without "mail" the userPrincipalName is compared, and here it belongs to someone else.
  ProviderFake::queue(answer("GET", "graph.microsoft.com", "/v1.0/me",
                             {{"id", "x"}, {"displayName", "D"}, {"userPrincipalName", "other@example.com"}}));
  EXPECT_EQ(verify_microsoft_oauth_connection("morgan@example.com").error(),
            "The refreshed Microsoft profile does not match the saved sender account.");

  ASSERT_TRUE(save_zoho_oauth_credential(zoho_credential("zed@example.com")).has_value());
  auto zoho = verify_zoho_oauth_connection("zed@example.com");
  ASSERT_TRUE(zoho.has_value()) << zoho.error();
  EXPECT_EQ(zoho->to_json().dump(),
            "{\"success\":true,\"email\":\"zed@example.com\",\"name\":\"Zed Sender\",\"providerAccountId\":"
            "\"zoho-account-1\",\"region\":\"eu\",\"apiBaseUrl\":\"https://mail.zoho.eu\",\"message\":\"The Zoho Mail "
            "OAuth connection is valid.\"}");
  // The account lookup went to the Mail API server stored in the credential, not to that of the
  // configured us region.
  EXPECT_EQ(ProviderFake::requests_to("mail.zoho.eu", "/api/accounts").size(), 1u);
  // An account with nothing but its id decodes, since the other fields are optional, but it gives
  // no address that could match the saved sender.
  ProviderFake::queue(answer("GET", "mail.zoho.eu", "/api/accounts", {{"data", Json::array({{{"accountId", "a"}}})}}));
  EXPECT_EQ(verify_zoho_oauth_connection("zed@example.com").error(),
            "The refreshed Zoho Mail profile does not match the saved sender account.");
  // With no stored item there is nothing to refresh, so the message asks for a reconnect and does
  // not speak of a mismatch.
  EXPECT_EQ(verify_zoho_oauth_connection("nobody@example.com").error(),
            "No saved Zoho OAuth credential was found. Reconnect the Zoho sender.");
}

}  // namespace
}  // namespace velmora::signin
