// The three sign-in flows end to end: a scripted browser follows the authorization address at the
// fake provider and calls the loopback redirect; the flow exchanges the code there, reads the
// profile and stores the credential.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/mail/provider_http_client.h"
#include "core/signin/google_client_configuration.h"
#include "core/signin/google_signin.h"
#include "core/signin/loopback_callback.h"
#include "core/signin/microsoft_signin.h"
#include "core/signin/oauth_credentials.h"
#include "core/signin/provider_fake_peer.h"
#include "core/signin/zoho_signin.h"

namespace velmora::signin {
namespace {

using namespace std::chrono_literals;
using commands::Json;
using testing::CredentialStoreScope;
using testing::EnvironmentScope;
using testing::ProviderFake;
using testing::ScriptedBrowser;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Shown in the browser when the returned state differs from the one sent. The flow reports its
// own, different error text to the caller.
const std::string kStateMismatchPage = "The authorization state did not match. Velmora rejected the callback for security.";

// The query of an address as ordered, decoded pairs.
Pairs query_pairs(const std::string& url) {
  Pairs pairs;
  const auto question = url.find('?');
  // An address without a query gives no pairs, so later value_of calls return "<absent>".
  if (question == std::string::npos) return pairs;
  std::string_view rest = std::string_view(url).substr(question + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    // Each piece is decoded by itself because parse_form_query returns a keyed container, which
    // would lose the order sent. "?a=1&b=2" becomes {a,1}, {b,2}.
    const auto decoded = parse_form_query(rest.substr(0, amp));
    if (!decoded.empty()) pairs.emplace_back(decoded.begin()->first, decoded.begin()->second);
    // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would never end on the last piece.
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return pairs;
}

// Returns the first match. The marker keeps a missing parameter apart from one sent with an empty
// value.
std::string value_of(const Pairs& pairs, const std::string& key) {
  for (const auto& [k, v] : pairs)
    if (k == key) return v;
  return "<absent>";
}

// Rewrites one parameter of the redirect target (an empty value removes it).
ScriptedBrowser::Rewrite set_param(std::string key, std::string value) {
  // Key and value are captured by copy, since the rewrite runs later on the browser's thread,
  // after set_param has returned. The query is decoded, changed and encoded again, so the other
  // parameters keep their values though not necessarily their order.
  return [key, value](const std::string& target) {
    auto query = parse_form_query(target.substr(target.find('?') + 1));
    if (value.empty())
      query.erase(key);
    else
      query[key] = value;
    mail::FormFields fields(query.begin(), query.end());
    return "/?" + mail::form_encode(fields);
  };
}

// The star also accepts an empty text, so callers that need a value must check its length
// separately.
bool is_url_safe(const std::string& text) { return std::regex_match(text, std::regex("[A-Za-z0-9_-]*")); }

// Common ground of the flow tests. GoogleTest builds a new fixture for each test, so each starts
// with an empty store, known client variables and a fake without records or queued answers. Tests
// that loop over cases get this only once and must reset the fake themselves.
class SignInFlow : public ::testing::Test {
 protected:
  void SetUp() override { ProviderFake::reset(); }

  // Builds flow options that open the scripted browser in place of a real one. The wait for the
  // callback defaults to 10 seconds, so a browser that never returns fails the test soon; tests
  // that expect the wait to run out pass a shorter one.
  SignInOptions options(ScriptedBrowser& browser, std::chrono::milliseconds wait = 10s) {
    SignInOptions out;
    out.opener = browser.opener();
    out.limits = {wait, 5s};
    return out;
  }

  // The first recorded token request's form body.
  static std::string token_body(std::string_view host, std::string_view path) {
    // The marker makes a missing request show up as a readable text difference instead of calling
    // front() on an empty vector.
    auto requests = ProviderFake::requests_to(host, path);
    return requests.empty() ? std::string("<none>") : requests.front().body;
  }

  CredentialStoreScope store_;
  // Tenant and region are unset rather than left alone, so the defaults apply whatever the machine
  // has set: the "common" tenant in Microsoft's paths and the "us" region for Zoho. Single tests
  // override a variable with a nested scope.
  EnvironmentScope environment_{{"VELMORA_GOOGLE_CLIENT_ID", "google-client.apps.googleusercontent.com"},
                                {"VELMORA_GOOGLE_CLIENT_SECRET", "google-secret"},
                                {"VELMORA_MICROSOFT_CLIENT_ID", "microsoft-client"},
                                {"VELMORA_MICROSOFT_TENANT", std::nullopt},
                                {"VELMORA_ZOHO_CLIENT_ID", "zoho-client"},
                                {"VELMORA_ZOHO_REGION", std::nullopt}};
};

TEST_F(SignInFlow, GoogleConnectsAndStoresTheRefreshToken) {
  ScriptedBrowser browser;
  auto result = run_google_oauth_connection(std::nullopt, "velmora", options(browser));
  // Waits for the browser's thread, so that the address, response and failure text read below are
  // complete. The browser's own failure is printed too, because the flow would otherwise just
  // report that no callback came.
  browser.finish();
  ASSERT_TRUE(result.has_value()) << result.error() << " / browser: " << browser.failure();

  // The authorization address: Google's endpoint with the ten parameters in order.
  const std::string url = browser.authorization_url();
  const Pairs pairs = query_pairs(url);
  const std::string redirect = value_of(pairs, "redirect_uri");
  EXPECT_TRUE(std::regex_match(redirect, std::regex("http://127\\.0\\.0\\.1:[0-9]+"))) << redirect;
  const std::string state = value_of(pairs, "state");
  const std::string challenge = value_of(pairs, "code_challenge");
  EXPECT_EQ(state.size(), 43u);
  EXPECT_TRUE(is_url_safe(state) && is_url_safe(challenge));
  // Comparing the whole address fixes the order of the parameters and rules out extra ones.
  // Redirect, state and challenge differ from run to run and are put back from the address itself,
  // so this comparison says nothing about their values; the checks above do.
  EXPECT_EQ(url, "https://accounts.google.com/o/oauth2/v2/auth?" +
                     mail::form_encode({{"client_id", "google-client.apps.googleusercontent.com"},
                                        {"redirect_uri", redirect},
                                        {"response_type", "code"},
                                        {"scope", "openid email profile https://www.googleapis.com/auth/gmail.send"},
                                        {"access_type", "offline"},
                                        {"prompt", "consent select_account"},
                                        {"include_granted_scopes", "true"},
                                        {"state", state},
                                        {"code_challenge", challenge},
                                        {"code_challenge_method", "S256"}}));

  // The token exchange carries the verifier of that challenge, and the secret last.
  const auto token = ProviderFake::requests_to("oauth2.googleapis.com", "/token");
  // Exactly one request: the code is exchanged once, and token[0] below is valid.
  ASSERT_EQ(token.size(), 1u);
  // query_pairs looks for a question mark, so one is put in front of the body, which uses the same
  // form encoding as a query.
  const std::string verifier = value_of(query_pairs("?" + token[0].body), "code_verifier");
  // PKCE allows a verifier of 43 to 128 characters, and 86 lies within that.
  EXPECT_EQ(verifier.size(), 86u);
  // Ties the two requests together: hashing the verifier sent to the token endpoint must give the
  // challenge shown in the authorization address.
  EXPECT_EQ(pkce_challenge(verifier), challenge);
  EXPECT_EQ(token[0].body, mail::form_encode({{"client_id", "google-client.apps.googleusercontent.com"},
                                              {"code", "google-code"},
                                              {"code_verifier", verifier},
                                              {"grant_type", "authorization_code"},
                                              {"redirect_uri", redirect},
                                              {"client_secret", "google-secret"}}));
  EXPECT_EQ(token[0].header("content-type"), "application/x-www-form-urlencoded");
  const auto userinfo = ProviderFake::requests_to("openidconnect.googleapis.com", "/v1/userinfo");
  ASSERT_EQ(userinfo.size(), 1u);
  // Only the start of the access token is compared; its ending is left to the fake.
  EXPECT_TRUE(userinfo[0].header("authorization").starts_with("Bearer google-access-"));

  // The result, the page the browser shows and the stored credential (no token in the result).
  EXPECT_EQ(result->email, "sender@example.com");
  EXPECT_EQ(result->name, "Sam Sender");
  EXPECT_EQ(result->provider_account_id, "google-sub-1");
  // These are the granted scopes from the token answer, not the requested ones: the request asked
  // for "email" and "profile", the answer names them by their long addresses.
  EXPECT_EQ(result->scopes, (std::vector<std::string>{"openid", "https://www.googleapis.com/auth/userinfo.email",
                                                      "https://www.googleapis.com/auth/userinfo.profile",
                                                      "https://www.googleapis.com/auth/gmail.send"}));
  // The fraction may be missing or have exactly 3, 6 or 9 digits, and the offset is written as
  // +00:00, not as Z.
  EXPECT_TRUE(std::regex_match(result->connected_at,
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{3}|\\.[0-9]{6}|\\.[0-9]{9})?\\+00:00")))
      << result->connected_at;
  EXPECT_EQ(result->configuration_source, "velmora");
  EXPECT_EQ(result->message, "Gmail was connected securely. The refresh token is stored in the operating-system credential store.");
  // The refresh token belongs in the credential store alone; the result goes back to the caller
  // and must not contain it.
  EXPECT_EQ(result->to_json().dump().find("google-refresh-1"), std::string::npos);
  EXPECT_NE(browser.loopback_response().find("<title>Gmail connected</title>"), std::string::npos);
  const auto stored = store_.store().peek(kGoogleCredentialService, "sender@example.com");
  ASSERT_TRUE(stored.has_value());
  // The stored text is compared as a whole, so field names and their order are part of what is
  // checked. A changed record layout needs a matching change here.
  EXPECT_EQ(*stored, "{\"refreshToken\":\"google-refresh-1\",\"scopes\":" + Json(result->scopes).dump() +
                         ",\"providerAccountId\":\"google-sub-1\",\"email\":\"sender@example.com\",\"connectedAt\":\"" +
                         result->connected_at + "\",\"configurationSource\":\"velmora\"}");
}

// One failing run of the Google flow. The rewrite spoils the redirect, the queued answers spoil a
// later request, and token_requested and page tell how far the flow got before it stopped.
struct GoogleCase {
  std::string name;
  ScriptedBrowser::Rewrite rewrite;
  std::vector<Json> queued;  // scripted answers of the fake
  std::optional<std::string> expected_account;
  std::string error;  // empty: success
  bool token_requested;
  std::string page;   // a piece of the browser's page ("" for no page)
};

TEST_F(SignInFlow, GoogleFailuresStoreNothing) {
  const std::vector<GoogleCase> cases = {
      {"state mismatch", set_param("state", "forged"), {}, std::nullopt, "Google OAuth state verification failed.", false,
       kStateMismatchPage},
      {"the user refused", set_param("error", "access_denied"), {}, std::nullopt,
       "Google authorization was not completed: access_denied", false, "<p>access_denied</p>"},
      {"no code", set_param("code", ""), {}, std::nullopt, "Google OAuth callback did not contain an authorization code.",
       false, ""},
      {"token endpoint refuses", nullptr,
       {Json{{"method", "POST"}, {"host", "oauth2.googleapis.com"}, {"path", "/token"}, {"status", 400},
             {"json", {{"error", "invalid_grant"}}}}},
       std::nullopt, "Google rejected the OAuth token exchange: HTTP status 400 Bad Request", true, "Gmail connected"},
      {"token answer without access token", nullptr,
       {Json{{"method", "POST"}, {"host", "oauth2.googleapis.com"}, {"path", "/token"},
             {"json", {{"refresh_token", "r"}}}}},
       std::nullopt, "Google returned an invalid OAuth token response: missing field `access_token`", true,
       "Gmail connected"},
      {"no offline refresh token", nullptr,
       {Json{{"method", "POST"}, {"host", "oauth2.googleapis.com"}, {"path", "/token"},
             {"json", {{"access_token", "google-access-x"}}}}},
       std::nullopt,
       "Google did not return an offline refresh token. Remove Velmora from your Google Account permissions and try "
       "connecting again.",
       true, "Gmail connected"},
      {"profile refused", nullptr,
       {Json{{"method", "GET"}, {"host", "openidconnect.googleapis.com"}, {"path", "/v1/userinfo"}, {"status", 403},
             {"body", "forbidden"}}},
       std::nullopt, "Velmora could not retrieve the connected Google profile: HTTP status 403 Forbidden", true,
       "Gmail connected"},
      {"another account was picked", nullptr, {}, std::string(" Other@Example.com"),
       "You authorized sender@example.com, but Velmora expected  Other@Example.com. Select the original Google "
       "account to reconnect it.",
       true, "Gmail connected"},
  };
  for (const auto& c : cases) {
    // SetUp runs once per test, not per case, so records and unused answers of the previous case
    // have to be dropped here.
    ProviderFake::reset();
    for (const auto& answer : c.queued) ProviderFake::queue(answer);
    ScriptedBrowser browser(c.rewrite);
    // A forged state is not taken: the wait ends at its limit, saying why.
    auto result = run_google_oauth_connection(c.expected_account, "velmora", options(browser, 2s));
    browser.finish();
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    // The count is exact in both directions: no request after a refused callback, and no repeat
    // after a failed exchange.
    EXPECT_EQ(ProviderFake::requests_to("oauth2.googleapis.com", "/token").size(), c.token_requested ? 1u : 0u)
        << c.name;
    // An empty piece would be found in every response, so the case without a page is compared for
    // equality: the loopback closed the connection without an answer.
    if (c.page.empty())
      EXPECT_EQ(browser.loopback_response(), "") << c.name;
    else
      EXPECT_NE(browser.loopback_response().find(c.page), std::string::npos) << c.name;
    // The store is shared by the cases, so a credential left by one would also fail those after
    // it.
    EXPECT_EQ(store_.store().item_count(), 0u) << c.name;
  }
}

TEST_F(SignInFlow, GoogleFallsBackForAbsentScopeAndName) {
  // The answer leaves out "scope", so the flow falls back to the scopes it requested, in their
  // short form, as the result below shows.
  ProviderFake::queue(Json{{"method", "POST"}, {"host", "oauth2.googleapis.com"}, {"path", "/token"},
                           {"json", {{"access_token", "google-access-1"}, {"refresh_token", "r"}}}});
  // There is no name here, which gives "Gmail Sender". The address comes with spaces and capitals
  // and is expected trimmed and in lower case.
  ProviderFake::queue(Json{{"method", "GET"}, {"host", "openidconnect.googleapis.com"}, {"path", "/v1/userinfo"},
                           {"json", {{"sub", "s"}, {"email", " Reconnect@Example.COM "}}}});
  ScriptedBrowser browser;
  // A reconnect whose key differs only in case and surrounding spaces succeeds.
  auto result = run_google_oauth_connection(std::string(" reconnect@example.com "), "velmora", options(browser));
  browser.finish();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->email, "reconnect@example.com");
  EXPECT_EQ(result->name, "Gmail Sender");
  EXPECT_EQ(result->scopes,
            (std::vector<std::string>{"openid", "email", "profile", "https://www.googleapis.com/auth/gmail.send"}));

  ProviderFake::reset();
  // Only the profile is scripted, so the token request gets the fake's usual answer.
  ProviderFake::queue(Json{{"method", "GET"}, {"host", "openidconnect.googleapis.com"}, {"path", "/v1/userinfo"},
                           {"json", {{"sub", "s"}, {"email", "empty-name@example.com"}, {"name", ""}}}});
  ScriptedBrowser second;
  auto empty_name = run_google_oauth_connection(std::nullopt, "velmora", options(second));
  second.finish();
  ASSERT_TRUE(empty_name.has_value()) << empty_name.error();
  // An empty name that is present is kept; the fallback is for an absent one.
  EXPECT_EQ(empty_name->name, "");
}

TEST_F(SignInFlow, GoogleCustomClientKeepsTheEndpointQueryAndSendsNoSecret) {
  // Puts the custom configuration straight into the store, where the "custom" source reads it. Its
  // auth_uri already has a query, and its client_secret is null while the fixture's environment
  // does hold a secret for the built-in client.
  store_.store().write(kGoogleConfigurationService, kGoogleConfigurationAccount,
                       R"({"client_id":"custom.apps.googleusercontent.com","client_secret":null,)"
                       R"("auth_uri":"https://accounts.google.com/o/oauth2/auth?hd=example.com","token_uri":"https://oauth2.googleapis.com/token"})");
  ScriptedBrowser browser;
  auto result = run_google_oauth_connection(std::nullopt, "custom", options(browser));
  browser.finish();
  ASSERT_TRUE(result.has_value()) << result.error();
  // The parameters must follow the existing query with "&"; a second "?" would make them part of
  // the hd value.
  EXPECT_TRUE(browser.authorization_url().starts_with(
      "https://accounts.google.com/o/oauth2/auth?hd=example.com&client_id=custom.apps.googleusercontent.com&"))
      << browser.authorization_url();
  const std::string body = token_body("oauth2.googleapis.com", "/token");
  // Neither the null secret nor the environment's "google-secret" may appear in the request.
  EXPECT_EQ(body.find("client_secret"), std::string::npos) << body;
  EXPECT_TRUE(body.starts_with("client_id=custom.apps.googleusercontent.com&code=google-code&")) << body;
  // With value_or a missing credential becomes an empty text and fails the search, instead of
  // dereferencing an empty optional.
  EXPECT_NE(store_.store().peek(kGoogleCredentialService, "sender@example.com").value_or("").find(
                "\"configurationSource\":\"custom\""),
            std::string::npos);
}

TEST_F(SignInFlow, NothingStartsWithoutAClientConfiguration) {
  ScriptedBrowser browser;
  // Source names are matched exactly: "Velmora" with a capital is unknown, although "velmora" is
  // the built-in client.
  EXPECT_EQ(run_google_oauth_connection(std::nullopt, "Velmora", options(browser)).error(),
            "Unknown Google OAuth configuration source.");
  EXPECT_EQ(run_microsoft_oauth_connection(std::nullopt, "custom", options(browser)).error(),
            "No custom Microsoft OAuth configuration is stored. Save a Microsoft Entra application client ID first.");
  // A blank client ID counts as not configured. The nested scope hides the fixture's value until
  // the end of the test.
  EnvironmentScope no_zoho{{"VELMORA_ZOHO_CLIENT_ID", " "}};
  EXPECT_EQ(run_zoho_oauth_connection(std::nullopt, "velmora", options(browser)).error(),
            "Velmora-owned Zoho OAuth is not configured in this build. Save a custom Zoho client ID instead.");
  browser.finish();
  EXPECT_EQ(browser.authorization_url(), "");  // no browser was opened
}

// The browser records the address but never calls back, so the flow can only end through its
// limit, here 300 ms. The error is a fixed text that names five minutes whatever limit was passed.
TEST_F(SignInFlow, TheWaitEndsAfterItsLimit) {
  ScriptedBrowser idle(nullptr, /*follow=*/false);
  auto result = run_microsoft_oauth_connection(std::nullopt, "velmora", options(idle, 300ms));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Microsoft authorization timed out after five minutes.");
  // A recorded address shows that the browser was opened and that the flow really reached the
  // wait.
  EXPECT_NE(idle.authorization_url(), "");
}

TEST_F(SignInFlow, ABrowserThatCannotBeOpenedIsOnlyLogged) {
  ScriptedBrowser browser;
  SignInOptions opts = options(browser);
  // A separate opener is kept so that the replacement below can still start the scripted browser
  // before it reports a failure.
  auto follow = browser.opener();
  // The opener fails, but the user completes the sign-in by other means.
  opts.opener = [follow](const std::string& url) -> std::expected<void, std::string> {
    (void)follow(url);
    // The flow sees a failed launch while the callback is already on its way, so it succeeds only
    // if it keeps listening after the failure.
    return std::unexpected(std::string("no desktop session"));
  };
  ::testing::internal::CaptureStderr();
  auto result = run_google_oauth_connection(std::nullopt, "velmora", opts);
  browser.finish();
  // Ends the capture before the ASSERT below, which could leave the test early and keep stderr
  // redirected for later tests.
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(logged,
            "[Velmora OAuth] Google browser launch failed: no desktop session. The localhost callback listener remains "
            "active for manual authorization.\n");
}

TEST_F(SignInFlow, MicrosoftConnectsAsAPublicClient) {
  // The surrounding spaces must be trimmed, since the tenant becomes part of the path of both the
  // authorization and the token address.
  EnvironmentScope tenant{{"VELMORA_MICROSOFT_TENANT", " contoso.onmicrosoft.com "}};
  ScriptedBrowser browser;
  auto result = run_microsoft_oauth_connection(std::nullopt, "velmora", options(browser));
  browser.finish();
  ASSERT_TRUE(result.has_value()) << result.error() << " / " << browser.failure();
  const std::string url = browser.authorization_url();
  const Pairs pairs = query_pairs(url);
  const std::string redirect = value_of(pairs, "redirect_uri");
  // Microsoft's redirect uses the name localhost with a free port, where Google's uses 127.0.0.1.
  EXPECT_TRUE(std::regex_match(redirect, std::regex("http://localhost:[0-9]+"))) << redirect;
  EXPECT_EQ(url, "https://login.microsoftonline.com/contoso.onmicrosoft.com/oauth2/v2.0/authorize?" +
                     mail::form_encode({{"client_id", "microsoft-client"},
                                        {"redirect_uri", redirect},
                                        {"response_type", "code"},
                                        {"response_mode", "query"},
                                        {"scope", "openid profile email offline_access User.Read Mail.Send"},
                                        {"prompt", "select_account"},
                                        {"state", value_of(pairs, "state")},
                                        {"code_challenge", value_of(pairs, "code_challenge")},
                                        {"code_challenge_method", "S256"}}));
  const std::string body = token_body("login.microsoftonline.com", "/contoso.onmicrosoft.com/oauth2/v2.0/token");
  const std::string verifier = value_of(query_pairs("?" + body), "code_verifier");
  // The public client sends no client_secret, and unlike Google's exchange this one repeats the
  // scopes. The verifier is taken from the body itself, so this checks its place, not its value.
  EXPECT_EQ(body, mail::form_encode({{"client_id", "microsoft-client"},
                                     {"code", "microsoft-code"},
                                     {"code_verifier", verifier},
                                     {"grant_type", "authorization_code"},
                                     {"redirect_uri", redirect},
                                     {"scope", "openid profile email offline_access User.Read Mail.Send"}}));
  const auto profile = ProviderFake::requests_to("graph.microsoft.com", "/v1.0/me");
  ASSERT_EQ(profile.size(), 1u);
  // The query is recorded raw, so this also shows that the dollar sign and the commas are sent
  // without percent-encoding.
  EXPECT_EQ(profile[0].query, "$select=id,displayName,mail,userPrincipalName");
  EXPECT_EQ(result->email, "morgan@example.com");
  EXPECT_EQ(result->name, "Morgan Sender");
  EXPECT_EQ(result->provider_account_id, "ms-user-1");
  // offline_access was requested but is not in the list of the result.
  EXPECT_EQ(result->scopes, (std::vector<std::string>{"openid", "profile", "email", "User.Read", "Mail.Send"}));
  EXPECT_NE(browser.loopback_response().find("<title>Microsoft connected</title>"), std::string::npos);
  EXPECT_TRUE(store_.store().peek(kMicrosoftCredentialService, "morgan@example.com").has_value());
}

TEST_F(SignInFlow, MicrosoftProfileChoices) {
  struct Case {
    std::string name;
    Json profile;
    Json token;  // null: the fake's default
    std::string error, email, display;
  };
  const Json no_refresh = {{"access_token", "ms-access-1"}};
  const std::vector<Case> cases = {
      {"mail null", {{"id", "i"}, {"displayName", "D"}, {"mail", nullptr}, {"userPrincipalName", "UPN@Example.com"}},
       nullptr, "", "upn@example.com", "D"},
      {"mail blank", {{"id", "i"}, {"displayName", "D"}, {"mail", "  "}, {"userPrincipalName", "upn@example.com"}},
       nullptr, "", "upn@example.com", "D"},
      {"display name blank", {{"id", "i"}, {"displayName", " "}, {"mail", "m@example.com"}, {"userPrincipalName", "u"}},
       nullptr, "", "m@example.com", "Microsoft Sender"},
      {"display name null", {{"id", "i"}, {"displayName", nullptr}, {"userPrincipalName", "u"}}, nullptr,
       "Microsoft returned an invalid profile response: invalid type: null, expected a string", "", ""},
      {"no refresh token", {{"id", "i"}, {"displayName", "D"}, {"userPrincipalName", "u@example.com"}}, no_refresh,
       "Microsoft did not return an offline refresh token. Confirm offline_access consent and try again.", "", ""},
  };
  for (const auto& c : cases) {
    ProviderFake::reset();
    ProviderFake::queue(Json{{"method", "GET"}, {"host", "graph.microsoft.com"}, {"path", "/v1.0/me"}, {"json", c.profile}});
    // A null token means that nothing is queued and the fake gives its usual answer. The path
    // contains "common" because the fixture unsets the tenant.
    if (!c.token.is_null())
      ProviderFake::queue(Json{{"method", "POST"}, {"host", "login.microsoftonline.com"},
                               {"path", "/common/oauth2/v2.0/token"}, {"json", c.token}});
    ScriptedBrowser browser;
    auto result = run_microsoft_oauth_connection(std::nullopt, "velmora", options(browser));
    browser.finish();
    if (!c.error.empty()) {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
      // Holds for the missing refresh token as well: the profile is still requested once, so that
      // error is reported only after the lookup.
      EXPECT_EQ(ProviderFake::requests_to("graph.microsoft.com", "/v1.0/me").size(), 1u) << c.name;
      // A failed result has no value, so the checks below must not be reached.
      continue;
    }
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
    EXPECT_EQ(result->email, c.email) << c.name;
    EXPECT_EQ(result->name, c.display) << c.name;
  }
}

TEST_F(SignInFlow, MicrosoftTokenErrorsCarryTheBody) {
  // Microsoft's body is passed on word for word after the status code, so its description reaches
  // the user; Google's error for the same step gives just the status.
  const std::string body = R"({"error":"invalid_grant","error_description":"AADSTS70008: The code has expired."})";
  ProviderFake::queue(Json{{"method", "POST"}, {"host", "login.microsoftonline.com"},
                           {"path", "/common/oauth2/v2.0/token"}, {"status", 400}, {"body", body}});
  ScriptedBrowser browser;
  auto result = run_microsoft_oauth_connection(std::string("morgan@example.com"), "velmora", options(browser));
  browser.finish();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Microsoft rejected the OAuth token exchange (HTTP 400): " + body);

  // Clears the records of the failed exchange; the second run then uses the fake's usual answers
  // and fails only at the account check.
  ProviderFake::reset();
  ScriptedBrowser other;
  auto mismatch = run_microsoft_oauth_connection(std::string("Someone@Example.com"), "velmora", options(other));
  other.finish();
  EXPECT_EQ(mismatch.error(),
            "You authorized morgan@example.com, but Velmora expected Someone@Example.com. Select the original Microsoft "
            "account to reconnect it.");
  // Covers both runs: neither the refused exchange nor the wrong account may leave a credential.
  EXPECT_EQ(store_.store().item_count(), 0u);
}

// Adds the port lock to the common fixture. As a member it is held for the whole test and released
// before the base class restores store and environment.
class ZohoSignIn : public SignInFlow {
 protected:
  testing::ZohoPortLock port_lock_;
};

TEST_F(ZohoSignIn, ConnectsInTheConfiguredRegion) {
  ScriptedBrowser browser;
  auto result = run_zoho_oauth_connection(std::nullopt, "velmora", options(browser));
  browser.finish();
  ASSERT_TRUE(result.has_value()) << result.error() << " / " << browser.failure();
  const Pairs pairs = query_pairs(browser.authorization_url());
  // The callback port is fixed, so the redirect is written out here instead of being read back
  // from the address as for the other providers.
  EXPECT_EQ(browser.authorization_url(),
            "https://accounts.zoho.com/oauth/v2/auth?" +
                mail::form_encode({{"client_id", "zoho-client"},
                                   {"redirect_uri", "http://localhost:53682"},
                                   {"response_type", "code"},
                                   {"scope", "ZohoMail.accounts.READ,ZohoMail.messages.CREATE"},
                                   {"access_type", "offline"},
                                   {"prompt", "consent"},
                                   {"state", value_of(pairs, "state")},
                                   {"code_challenge", value_of(pairs, "code_challenge")},
                                   {"code_challenge_method", "S256"}}));
  const std::string body = token_body("accounts.zoho.com", "/oauth/v2/token");
  EXPECT_EQ(body, mail::form_encode({{"client_id", "zoho-client"},
                                     {"code", "zoho-code"},
                                     {"code_verifier", value_of(query_pairs("?" + body), "code_verifier")},
                                     {"grant_type", "authorization_code"},
                                     {"redirect_uri", "http://localhost:53682"}}));
  const auto lookup = ProviderFake::requests_to("mail.zoho.com", "/api/accounts");
  ASSERT_EQ(lookup.size(), 1u);
  // Zoho's mail interface expects its own scheme word in the authorization header, not "Bearer".
  EXPECT_TRUE(lookup[0].header("authorization").starts_with("Zoho-oauthtoken zoho-access-"));
  EXPECT_EQ(lookup[0].header("accept"), "application/json");
  // The whole JSON is compared, which fixes field names and order. With no region set it is "us",
  // and the result names just the mail address base.
  EXPECT_EQ(result->to_json().dump(),
            "{\"success\":true,\"email\":\"zed@example.com\",\"name\":\"Zed Sender\",\"providerAccountId\":"
            "\"zoho-account-1\",\"scopes\":[\"ZohoMail.accounts.READ\",\"ZohoMail.messages.CREATE\"],\"connectedAt\":\"" +
                result->connected_at +
                "\",\"configurationSource\":\"velmora\",\"region\":\"us\",\"apiBaseUrl\":\"https://mail.zoho.com\","
                "\"message\":\"Zoho Mail was connected securely. The refresh token is stored in the operating-system "
                "credential store.\"}");
  // Unlike the result, the stored record holds the refresh token and both base addresses.
  EXPECT_EQ(store_.store().peek(kZohoCredentialService, "zed@example.com").value_or(""),
            "{\"refreshToken\":\"zoho-refresh-1\",\"scopes\":[\"ZohoMail.accounts.READ\",\"ZohoMail.messages.CREATE\"],"
            "\"providerAccountId\":\"zoho-account-1\",\"email\":\"zed@example.com\",\"connectedAt\":\"" +
                result->connected_at +
                "\",\"configurationSource\":\"velmora\",\"region\":\"us\",\"accountsBaseUrl\":"
                "\"https://accounts.zoho.com\",\"mailApiBaseUrl\":\"https://mail.zoho.com\"}");
  EXPECT_NE(browser.loopback_response().find("<title>Zoho connected</title>"), std::string::npos);
}

// The redirect's location picks the region and mail host, while accounts-server picks the token
// host, each with its own fallback. With "eu" and an unknown accounts server, the code goes to
// accounts.zoho.com but the mailbox lookup to mail.zoho.eu. The unknown location "mars" leaves the
// configured "us" region in place.
TEST_F(ZohoSignIn, FollowsTheDataCentreOfTheRedirect) {
  struct Case {
    std::string name;
    std::string location, accounts_server;
    std::string token_host, mail_host, region, stored_accounts;
  };
  const std::vector<Case> cases = {
      {"eu account", "eu", "https://accounts.zoho.eu", "accounts.zoho.eu", "mail.zoho.eu", "eu",
       "https://accounts.zoho.eu"},
      {"unknown accounts server", "eu", "https://accounts.evil.test", "accounts.zoho.com", "mail.zoho.eu", "eu",
       "https://accounts.zoho.com"},
      {"unknown location", "mars", "https://accounts.zoho.com", "accounts.zoho.com", "mail.zoho.com", "us",
       "https://accounts.zoho.com"},
  };
  for (const auto& c : cases) {
    CredentialStoreScope fresh;
    ProviderFake::reset();
    auto both = [c](const std::string& target) {
      // The browser takes a single rewrite, so the two changes are chained: the inner call sets
      // location, the outer one accounts-server. They touch different keys, so the order does not
      // matter.
      return set_param("accounts-server", c.accounts_server)(set_param("location", c.location)(target));
    };
    ScriptedBrowser browser(both);
    auto result = run_zoho_oauth_connection(std::nullopt, "velmora", options(browser));
    browser.finish();
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
    EXPECT_EQ(ProviderFake::requests_to(c.token_host, "/oauth/v2/token").size(), 1u) << c.name;
    EXPECT_EQ(ProviderFake::requests_to(c.mail_host, "/api/accounts").size(), 1u) << c.name;
    EXPECT_EQ(result->region, c.region) << c.name;
    // A missing credential parses as an empty object, and the field checks below then fail with
    // the case name instead of a parse exception.
    const auto stored = commands::Json::parse(fresh.store().peek(kZohoCredentialService, "zed@example.com").value_or("{}"));
    EXPECT_EQ(stored.value("region", ""), c.region) << c.name;
    EXPECT_EQ(stored.value("accountsBaseUrl", ""), c.stored_accounts) << c.name;
    EXPECT_EQ(stored.value("mailApiBaseUrl", ""), "https://" + c.mail_host) << c.name;
  }
}

TEST_F(ZohoSignIn, ReportsZohoFailures) {
  struct Case {
    std::string name;
    ScriptedBrowser::Rewrite rewrite;
    std::vector<Json> queued;
    std::string error;
  };
  const Json accounts_path = {{"method", "GET"}, {"host", "mail.zoho.com"}, {"path", "/api/accounts"}};
  // Builds a queued answer for the account lookup around the given list. It copies the common part
  // each time, so cases do not affect one another.
  auto accounts = [&](Json data) {
    Json answer = accounts_path;
    answer["json"] = {{"data", std::move(data)}};
    return answer;
  };
  // The cases follow the flow from callback through token exchange to mailbox lookup. Zoho can
  // report an error in an answer with a success status, so the body's error field counts too. A
  // primary address that is present but empty is an error; the flow does not go on to
  // mailboxAddress.
  const std::vector<Case> cases = {
      {"no code", set_param("code", ""), {}, "Zoho OAuth callback did not contain an authorization code."},
      {"error with status 200", nullptr,
       {Json{{"method", "POST"}, {"host", "accounts.zoho.com"}, {"path", "/oauth/v2/token"},
             {"json", {{"error", "invalid_code"}}}}},
       "Zoho did not return an access token: invalid_code"},
      {"no refresh token", nullptr,
       {Json{{"method", "POST"}, {"host", "accounts.zoho.com"}, {"path", "/oauth/v2/token"},
             {"json", {{"access_token", "zoho-access-1"}}}}},
       "Zoho did not return an offline refresh token. Revoke the existing app grant if necessary, then reconnect and "
       "approve consent again."},
      {"token endpoint refuses", nullptr,
       {Json{{"method", "POST"}, {"host", "accounts.zoho.com"}, {"path", "/oauth/v2/token"}, {"status", 500},
             {"body", "down"}}},
       "Zoho rejected the OAuth token exchange (HTTP 500): down"},
      {"empty account list", nullptr, {accounts(Json::array())}, "Zoho Mail did not return an enabled mailbox account."},
      {"empty primary address", nullptr,
       {accounts(Json::array({{{"accountId", "a"}, {"primaryEmailAddress", ""}, {"mailboxAddress", "m@example.com"}}}))},
       "Zoho Mail did not return a primary email address for the connected account."},
      {"lookup refused", nullptr, {Json{{"method", "GET"}, {"host", "mail.zoho.com"}, {"path", "/api/accounts"},
                                        {"status", 401}, {"body", "{\"status\":401}"}}},
       "Zoho Mail rejected the account lookup (HTTP 401): {\"status\":401}"},
  };
  for (const auto& c : cases) {
    // Also drops scripted answers that the previous case never used, such as a lookup answer after
    // an earlier failure.
    ProviderFake::reset();
    for (const auto& answer : c.queued) ProviderFake::queue(answer);
    ScriptedBrowser browser(c.rewrite);
    auto result = run_zoho_oauth_connection(std::nullopt, "velmora", options(browser));
    browser.finish();
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_EQ(store_.store().item_count(), 0u) << c.name;
    // Here Zoho's loopback answers with an error page, while Google's flow closes the connection
    // without one for the same missing code.
    if (c.name == "no code") {
      EXPECT_NE(browser.loopback_response().find("<p>Zoho OAuth callback did not contain an authorization code.</p>"),
                std::string::npos);
    }
  }
}

TEST_F(ZohoSignIn, PicksTheMailboxAccountAndSplitsScopes) {
  // The scopes come as one text separated by a comma and a space, and the result must list them
  // without the space.
  ProviderFake::queue(Json{{"method", "POST"}, {"host", "accounts.zoho.com"}, {"path", "/oauth/v2/token"},
                           {"json", {{"access_token", "zoho-access-1"}, {"refresh_token", "r"},
                                     {"scope", "ZohoMail.accounts.READ, ZohoMail.messages.CREATE"}}}});
  ProviderFake::queue(Json{{"method", "GET"}, {"host", "mail.zoho.com"}, {"path", "/api/accounts"},
                           {"json", {{"data", Json::array({
                                                  {{"accountId", "disabled"}, {"primaryEmailAddress", "d@example.com"},
                                                   {"enabled", false}},
                                                  {{"accountId", "alias"}, {"primaryEmailAddress", "a@example.com"},
                                                   {"type", "ALIAS"}},
                                                  {{"accountId", "main"}, {"incomingUserName", " Main@Example.com "},
                                                   {"type", "ZOHO_ACCOUNT"}, {"displayName", " "},
                                                   {"accountDisplayName", "Ignored"}},
                                              })}}}});
  ScriptedBrowser browser;
  // The expected account differs from the found address in case alone, which must not count as
  // another account.
  auto result = run_zoho_oauth_connection(std::string("MAIN@example.com"), "velmora", options(browser));
  browser.finish();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->provider_account_id, "main");
  EXPECT_EQ(result->email, "main@example.com");
  EXPECT_EQ(result->name, "Zoho Sender");
  EXPECT_EQ(result->scopes, (std::vector<std::string>{"ZohoMail.accounts.READ", "ZohoMail.messages.CREATE"}));
}

TEST_F(ZohoSignIn, FailsAtOnceWhenItsPortIsTaken) {
  // The listener stays in scope to the end of the test and so keeps the port taken while the flow
  // tries to bind it.
  auto occupied = LoopbackListener::bind(kZohoCallbackPort);
  ASSERT_TRUE(occupied.has_value()) << occupied.error();
  ScriptedBrowser browser;
  const auto started = std::chrono::steady_clock::now();
  auto result = run_zoho_oauth_connection(std::nullopt, "velmora", options(browser));
  // Five seconds is well below the default wait of ten, so passing shows that the flow stopped at
  // the bind and did not wait for a callback.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "Velmora could not start the Zoho OAuth callback listener on port 53682: Address already in use. Close any "
            "app using that port and try again.");
  // The listener is bound before the browser is opened, so a taken port sends the user nowhere.
  EXPECT_EQ(browser.authorization_url(), "");
}

// Fills one account step by step to show which field wins. This needs neither fixture nor fake,
// because both functions work on the record alone.
TEST(ZohoAccounts, NameAndAddressRules) {
  ZohoMailAccount account;
  account.account_id = "1";
  EXPECT_EQ(zoho_account_email(account), "");
  EXPECT_EQ(zoho_account_name(account), "Zoho Sender");
  account.incoming_user_name = "In@Example.com";
  EXPECT_EQ(zoho_account_email(account), "in@example.com");
  // The mailbox address now wins over the incoming user name, again trimmed and in lower case.
  account.mailbox_address = " Box@Example.com";
  EXPECT_EQ(zoho_account_email(account), "box@example.com");
  account.account_display_name = "Account name";
  EXPECT_EQ(zoho_account_name(account), "Account name");
  // Once display_name is set it decides alone: being blank it gives the default, although
  // account_display_name still holds a usable name.
  account.display_name = "  ";
  EXPECT_EQ(zoho_account_name(account), "Zoho Sender");
  // Commas separate, empty pieces are dropped and spaces are trimmed, but a tab stays part of the
  // scope.
  EXPECT_EQ(split_zoho_scopes(" a,, b ,\tc"), (std::vector<std::string>{"a", "b", "\tc"}));
}

}  // namespace
}  // namespace velmora::signin
