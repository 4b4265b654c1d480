/*
 * Tests the OAuth client settings of Google, Microsoft and Zoho: how input is checked, the exact
 * JSON that is stored, and the messages shown to the user. A client is either built in, read from
 * environment variables, or custom, read from the credential store. Tests that store something
 * first open a CredentialStoreScope, look at the raw item with peek, and use set_failure to make a
 * store operation fail. Tests that depend on built-in clients clear the variables first and then
 * set their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/signin/google_client_configuration.h"
#include "core/signin/microsoft_client_configuration.h"
#include "core/signin/provider_fake_peer.h"
#include "core/signin/zoho_client_configuration.h"
#include "core/signin/zoho_regions.h"

namespace velmora::signin {
namespace {

using testing::CredentialStoreScope;
using testing::EnvironmentScope;
using Operation = platform::MemoryCredentialStore::Operation;

// Expected from the region check, the endpoint lookup, the save and the built-in client alike, so
// a change of wording has to reach all four.
const std::string kRegionError = "Choose a supported Zoho data centre: us, eu, in, au, jp, or ca.";
const std::string kGoogleId = "123456789012-abcdefghijklmnop.apps.googleusercontent.com";

// No built-in client unless a test sets one.
EnvironmentScope no_built_in_clients() {
  // A nullopt stands for an unset variable, which is not the same as an empty one: an unset Zoho
  // region falls back to us, while an empty one is refused. Callers keep the returned scope in a
  // variable for the length of the test.
  return EnvironmentScope{{"VELMORA_GOOGLE_CLIENT_ID", std::nullopt},    {"VELMORA_GOOGLE_CLIENT_SECRET", std::nullopt},
                          {"VELMORA_MICROSOFT_CLIENT_ID", std::nullopt}, {"VELMORA_MICROSOFT_TENANT", std::nullopt},
                          {"VELMORA_ZOHO_CLIENT_ID", std::nullopt},      {"VELMORA_ZOHO_REGION", std::nullopt}};
}

// Builds the file by plain concatenation without escaping, so arguments must already be valid JSON
// text. The redirects argument is a whole JSON array, and secret is a whole member with its
// trailing comma, which lets a test replace it. The default secret has spaces around it to show
// that they are trimmed.
std::string desktop_file(const std::string& client_id, const std::string& redirects,
                         const std::string& auth_uri = "https://accounts.google.com/o/oauth2/auth",
                         const std::string& token_uri = "https://oauth2.googleapis.com/token",
                         const std::string& secret = "\"client_secret\":\" s3cret \",") {
  return "{\"installed\":{\"client_id\":\"" + client_id + "\"," + secret + "\"auth_uri\":\"" + auth_uri +
         "\",\"token_uri\":\"" + token_uri + "\",\"redirect_uris\":" + redirects + ",\"project_id\":\"p\"}}";
}

TEST(ZohoRegions, MapsCodesAndAliases) {
  // Case and surrounding spaces do not matter, and some domain endings serve as aliases: COM gives
  // us, com.au gives au.
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {" EU ", "eu"}, {"COM", "us"}, {"us", "us"}, {"com.au", "au"}, {"in", "in"}, {"jp", "jp"}, {"CA", "ca"},
      {"zohocloud.ca", "ca"}};
  for (const auto& [text, region] : accepted) EXPECT_EQ(validate_zoho_region(text).value_or("?"), region) << text;
  // Blank text is refused here, whereas a blank Microsoft tenant gets a default. A Zoho host such
  // as zoho.eu is no alias either, although zohocloud.ca is.
  for (std::string text : {"uk", "", "  ", "eu1", "zoho.eu"}) {
    auto region = validate_zoho_region(text);
    ASSERT_FALSE(region.has_value()) << text;
    EXPECT_EQ(region.error(), kRegionError);
  }
  // Three rows cannot be derived by appending the region code to the zoho name: us uses .com, au
  // uses .com.au and ca uses zohocloud.ca.
  const std::vector<std::vector<std::string>> table = {
      {"us", "https://accounts.zoho.com", "https://mail.zoho.com"},
      {"eu", "https://accounts.zoho.eu", "https://mail.zoho.eu"},
      {"in", "https://accounts.zoho.in", "https://mail.zoho.in"},
      {"au", "https://accounts.zoho.com.au", "https://mail.zoho.com.au"},
      {"jp", "https://accounts.zoho.jp", "https://mail.zoho.jp"},
      {"ca", "https://accounts.zohocloud.ca", "https://mail.zohocloud.ca"}};
  for (const auto& row : table) {
    auto endpoints = zoho_region_endpoints(row[0]);
    ASSERT_TRUE(endpoints.has_value());
    EXPECT_EQ(endpoints->accounts_base_url, row[1]);
    EXPECT_EQ(endpoints->mail_api_base_url, row[2]);
    EXPECT_EQ(zoho_region_by_accounts_base_url(row[1])->region, row[0]);
  }
  // The reverse lookup compares the whole address, so one trailing slash is enough to miss.
  EXPECT_FALSE(zoho_region_by_accounts_base_url("https://accounts.zoho.com/").has_value());
  EXPECT_EQ(zoho_region_endpoints("mars").error(), kRegionError);
}

TEST(MicrosoftTenant, AcceptsNamesDomainsAndIds) {
  // Blank input becomes common. Other accepted text is trimmed but keeps its case, as
  // Contoso.onmicrosoft.com shows.
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"", "common"}, {"   ", "common"}, {" Contoso.onmicrosoft.com ", "Contoso.onmicrosoft.com"},
      {"organizations", "organizations"}, {"72f988bf-86f1-41af-91ab-2d7cd011db47", "72f988bf-86f1-41af-91ab-2d7cd011db47"}};
  for (const auto& [text, tenant] : accepted) EXPECT_EQ(validate_microsoft_tenant(text).value_or("?"), tenant) << text;
  for (std::string text : {"a/b", "a_b", "contoso onmicrosoft", "ténant"})
    EXPECT_EQ(validate_microsoft_tenant(text).error(),
              "Microsoft tenant must be common, organizations, consumers, a tenant domain, or a tenant ID.")
        << text;
}

TEST(ClientIdHint, ShortensLongIds) {
  // The Google hint keeps 12 bytes in front and 16 behind. An id of 28 stays whole; the next one
  // has 12 + 5 + 16 = 33 and loses the five x.
  EXPECT_EQ(google_client_id_hint(std::string(28, 'g')), std::string(28, 'g'));
  EXPECT_EQ(google_client_id_hint("abcdefghijkl" + std::string(5, 'x') + "0123456789abcdef"),
            "abcdefghijkl\u20260123456789abcdef");
  // The Microsoft hint keeps 8 bytes at each end. An id of 24 stays whole, while the 36-character
  // GUID is cut.
  EXPECT_EQ(microsoft_client_id_hint(std::string(24, 'a')), std::string(24, 'a'));
  const std::string guid = "72f988bf-86f1-41af-91ab-2d7cd011db47";
  EXPECT_EQ(microsoft_client_id_hint(guid), "72f988bf\u2026d011db47");
  EXPECT_EQ(zoho_client_id_hint("1000.ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "1000.ABC\u2026STUVWXYZ");
  // A cut inside a two-byte character moves to a character boundary.
  const std::string accented = "1234567\u00e9" + std::string(10, 'x') + "\u00e9" + "2345678";
  // The id has 28 bytes. The head cut at byte 8 falls inside the first accented letter and moves
  // back to 7; the tail cut at 28 - 8 = 20 falls inside the second and moves on to 21. Both
  // letters are therefore left out, not split.
  EXPECT_EQ(zoho_client_id_hint(accented), "1234567\u20262345678");
}

TEST(GoogleImport, ValidatesAndStoresTheDesktopClient) {
  CredentialStoreScope scope;
  // One loopback entry is enough; the other redirect in the list is not a reason to refuse the
  // file.
  auto result = import_google_configuration(desktop_file(kGoogleId, "[\"urn:ietf:wg:oauth:2.0:oob\",\"http://localhost\"]"));
  ASSERT_TRUE(result.has_value()) << result.error();
  // Comparing the dumped text fixes the names and order of the fields as well as their values.
  EXPECT_EQ(result->to_json().dump(),
            "{\"success\":true,\"clientIdHint\":\"123456789012\u2026eusercontent.com\",\"message\":\"Google Desktop "
            "OAuth credentials were validated and stored securely. The original JSON file was not copied into "
            "Velmora.\"}");
  // The stored item is flat: the installed wrapper, the redirects and project_id are gone, and the
  // secret has lost its spaces.
  EXPECT_EQ(scope.store().peek(kGoogleConfigurationService, kGoogleConfigurationAccount).value_or(""),
            "{\"client_id\":\"" + kGoogleId +
                "\",\"client_secret\":\"s3cret\",\"auth_uri\":\"https://accounts.google.com/o/oauth2/auth\","
                "\"token_uri\":\"https://oauth2.googleapis.com/token\"}");

  // An empty secret is stored as null; endpoints come back normalised.
  ASSERT_TRUE(import_google_configuration(desktop_file(kGoogleId, "[\"http://127.0.0.1:8080\"]",
                                                       "https://accounts.google.com", " https://oauth2.googleapis.com/token ",
                                                       "\"client_secret\":\"  \","))
                  .has_value());
  EXPECT_EQ(scope.store().peek(kGoogleConfigurationService, kGoogleConfigurationAccount).value_or(""),
            "{\"client_id\":\"" + kGoogleId +
                "\",\"client_secret\":null,\"auth_uri\":\"https://accounts.google.com/\","
                "\"token_uri\":\"https://oauth2.googleapis.com/token\"}");
}

TEST(GoogleImport, RefusesFilesThatAreNotDesktopClients) {
  CredentialStoreScope scope;
  const std::string loopback = "[\"http://localhost\"]";
  struct Case {
    std::string file;
    // An empty text accepts any message that starts with the invalid prefix, and a text ending in
    // a colon and a space is itself compared as a prefix. Other texts must match in full. This
    // leaves the wording of the parser's details open where it is not worth fixing.
    std::string error;
  };
  const std::string invalid = "The selected file is not a valid Google Desktop OAuth JSON file: ";
  // The second row has a bad id as well, yet the missing field is what gets reported, so the shape
  // of the file is checked before its values. From the fourth row on, each file differs from an
  // acceptable one in a single argument. The redirect row shows that https loopback and a leading
  // space do not count, and the row with the longer host shows that a host must match to its end,
  // not just at its start.
  const std::vector<Case> cases = {
      {"{\"web\":{\"client_id\":\"" + kGoogleId + "\"}}", invalid + "missing field `installed`"},
      {"{\"installed\":{\"client_id\":\"x\"}}", invalid + "missing field `auth_uri`"},
      {"not json", ""},
      {desktop_file("123.apps.example.com", loopback), "The OAuth client ID does not look like a Google Desktop client ID."},
      {desktop_file("  ", loopback), "The OAuth client ID does not look like a Google Desktop client ID."},
      {desktop_file(kGoogleId, "[\"https://127.0.0.1\",\" http://localhost\"]"),
       "The OAuth JSON must allow a localhost or 127.0.0.1 loopback redirect. Create a Google OAuth client of type "
       "Desktop app."},
      {desktop_file(kGoogleId, loopback, "http://accounts.google.com/o/oauth2/auth"),
       "Authorization endpoint must use the official Google HTTPS endpoint."},
      {desktop_file(kGoogleId, loopback, "https://accounts.google.com.evil.test/auth"),
       "Authorization endpoint must use the official Google HTTPS endpoint."},
      {desktop_file(kGoogleId, loopback, "https://accounts.google.com/o/oauth2/auth", "https://oauth2.example.com/token"),
       "Token endpoint must use the official Google HTTPS endpoint."},
      {desktop_file(kGoogleId, loopback, "no scheme at all"), "Authorization endpoint is not a valid URL: "},
  };
  for (const auto& c : cases) {
    auto result = import_google_configuration(c.file);
    ASSERT_FALSE(result.has_value()) << c.file;
    if (c.error.empty() || c.error.ends_with(": "))
      EXPECT_TRUE(result.error().starts_with(c.error.empty() ? invalid : c.error)) << result.error();
    else
      EXPECT_EQ(result.error(), c.error) << c.file;
  }
  // Refused files must leave nothing behind, so the checks have to come before the write.
  EXPECT_EQ(scope.store().item_count(), 0u);
  // The suffix alone is accepted as an id.
  EXPECT_TRUE(import_google_configuration(desktop_file(".apps.googleusercontent.com", loopback)).has_value());
}

TEST(GoogleImport, LimitsTheFileTo100000Bytes) {
  CredentialStoreScope scope;
  std::string file = desktop_file(kGoogleId, "[\"http://localhost\"]");
  // Spaces before the closing brace keep the JSON valid while padding it to exactly 100,000 bytes.
  // One more space makes 100,001, so size is the sole reason for the refusal that follows.
  file.insert(file.size() - 1, std::string(100'000 - file.size(), ' '));
  ASSERT_EQ(file.size(), 100'000u);
  EXPECT_TRUE(import_google_configuration(file).has_value());
  file.insert(1, " ");
  EXPECT_EQ(import_google_configuration(file).error(),
            "The OAuth JSON file is too large. Select the Desktop OAuth credentials JSON downloaded from Google Cloud.");
}

TEST(GoogleImport, AFailedStoreKeepsTheEarlierClient) {
  CredentialStoreScope scope;
  ASSERT_TRUE(import_google_configuration(desktop_file(kGoogleId, "[\"http://localhost\"]")).has_value());
  const auto before = scope.store().peek(kGoogleConfigurationService, kGoogleConfigurationAccount);
  // The second import uses a different but acceptable id, so it gets past the checks and stops at
  // the write. The earlier item must then be unchanged, which rules out removing it before the new
  // one is stored.
  scope.store().set_failure(Operation::write, "keyring locked");
  EXPECT_EQ(import_google_configuration(desktop_file("9" + kGoogleId, "[\"http://localhost\"]")).error(),
            "Could not save the custom Google OAuth configuration securely: keyring locked");
  EXPECT_EQ(scope.store().peek(kGoogleConfigurationService, kGoogleConfigurationAccount), before);
}

TEST(MicrosoftSave, ValidatesTheClientIdAndTenant) {
  CredentialStoreScope scope;
  struct Case {
    std::string input;  // JSON of the command's input
    std::string error;  // empty: saved
    std::string stored;
  };
  // Short ids such as abc and ids without hyphens are accepted, while the g in abcg is refused.
  // Case is kept, and a tenant that is missing or blank becomes common.
  const std::vector<Case> cases = {
      {R"({"clientId":" 72f988bf86f141af91ab2d7cd011db47 "})", "",
       R"({"client_id":"72f988bf86f141af91ab2d7cd011db47","tenant":"common"})"},
      {R"({"clientId":"72F988BF-86f1","tenant":"   "})", "", R"({"client_id":"72F988BF-86f1","tenant":"common"})"},
      {R"({"clientId":"abc","tenant":" Contoso.com "})", "", R"({"client_id":"abc","tenant":"Contoso.com"})"},
      {R"({"clientId":"abcg"})", "Microsoft application client ID must be a GUID from Microsoft Entra.", ""},
      {R"({"clientId":"  "})", "Microsoft application client ID is required.", ""},
      {R"({"clientId":"abc","tenant":"a/b"})",
       "Microsoft tenant must be common, organizations, consumers, a tenant domain, or a tenant ID.", ""},
  };
  for (const auto& c : cases) {
    // Clears what the previous row saved; otherwise the rows that expect an error would find an
    // old item and fail their check that nothing is stored.
    scope.store().remove(kMicrosoftConfigurationService, kMicrosoftConfigurationAccount);
    // Going through from_json covers input without a tenant member, which a directly built struct
    // would not show.
    auto input = MicrosoftOAuthConfigurationInput::from_json(commands::Json::parse(c.input));
    ASSERT_TRUE(input.has_value());
    auto result = save_custom_microsoft_oauth_configuration(*input);
    if (!c.error.empty()) {
      ASSERT_FALSE(result.has_value()) << c.input;
      EXPECT_EQ(result.error(), c.error);
      EXPECT_FALSE(scope.store().peek(kMicrosoftConfigurationService, kMicrosoftConfigurationAccount).has_value());
      continue;
    }
    ASSERT_TRUE(result.has_value()) << c.input << ": " << result.error();
    EXPECT_EQ(scope.store().peek(kMicrosoftConfigurationService, kMicrosoftConfigurationAccount).value_or(""), c.stored);
    EXPECT_EQ(result->message, "Microsoft OAuth application configuration saved securely.");
  }
  // Built without JSON this time: a nullopt tenant gets the same default as a missing member.
  auto guid = save_custom_microsoft_oauth_configuration({"72f988bf-86f1-41af-91ab-2d7cd011db47", std::nullopt});
  EXPECT_EQ(guid->to_json().dump(),
            "{\"success\":true,\"clientIdHint\":\"72f988bf\u2026d011db47\",\"tenant\":\"common\",\"message\":"
            "\"Microsoft OAuth application configuration saved securely.\"}");
}

TEST(ZohoSave, StoresTheNormalisedRegion) {
  CredentialStoreScope scope;
  // The alias is resolved before anything is stored or returned, so COM.AU appears as au in both
  // places and the two addresses in the answer belong to that region.
  auto result = save_custom_zoho_oauth_configuration({" 1000.CLIENT ", " COM.AU "});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->to_json().dump(),
            "{\"success\":true,\"clientIdHint\":\"1000.CLIENT\",\"region\":\"au\",\"accountsBaseUrl\":"
            "\"https://accounts.zoho.com.au\",\"mailApiBaseUrl\":\"https://mail.zoho.com.au\",\"message\":\"Zoho OAuth "
            "application configuration saved securely.\"}");
  // The addresses are not stored; the region is enough to find them again.
  EXPECT_EQ(scope.store().peek(kZohoConfigurationService, kZohoConfigurationAccount).value_or(""),
            R"({"client_id":"1000.CLIENT","region":"au"})");
  EXPECT_EQ(save_custom_zoho_oauth_configuration({"", "us"}).error(), "Zoho OAuth client ID is required.");
  EXPECT_EQ(save_custom_zoho_oauth_configuration({"id", "uk"}).error(), kRegionError);
  // The input below is valid, so the message consists of the save's own prefix and the text
  // supplied by the store.
  scope.store().set_failure(Operation::write, "denied");
  EXPECT_EQ(save_custom_zoho_oauth_configuration({"id", "eu"}).error(),
            "Could not save the Zoho OAuth configuration securely: denied");
}

TEST(CustomClientRemoval, SucceedsAlsoWithoutAStoredClient) {
  CredentialStoreScope scope;
  ASSERT_TRUE(save_custom_zoho_oauth_configuration({"id", "eu"}).has_value());
  // A removal answers in the same shape as a save, filled with defaults: an empty hint, region us
  // and the addresses of us.
  EXPECT_EQ(delete_custom_zoho_oauth_configuration()->to_json().dump(),
            "{\"success\":true,\"clientIdHint\":\"\",\"region\":\"us\",\"accountsBaseUrl\":\"https://accounts.zoho.com\","
            "\"mailApiBaseUrl\":\"https://mail.zoho.com\",\"message\":\"Custom Zoho OAuth configuration removed from "
            "secure storage.\"}");
  EXPECT_EQ(scope.store().item_count(), 0u);
  // Neither a Google nor a Microsoft client was stored in this scope, so removing an absent item
  // must count as success. A store that fails is still reported, as the last check shows.
  EXPECT_EQ(delete_custom_google_oauth_configuration()->to_json().dump(),
            "{\"success\":true,\"clientIdHint\":\"\",\"message\":\"Custom Google OAuth configuration removed from "
            "secure storage.\"}");
  EXPECT_EQ(delete_custom_microsoft_oauth_configuration()->to_json().dump(),
            "{\"success\":true,\"clientIdHint\":\"\",\"tenant\":\"common\",\"message\":\"Custom Microsoft OAuth "
            "configuration removed from secure storage.\"}");
  scope.store().set_failure(Operation::remove, "bus error");
  EXPECT_EQ(delete_custom_microsoft_oauth_configuration().error(),
            "Could not remove the custom Microsoft OAuth configuration: bus error");
}

TEST(BuiltInClients, ComeFromTheEnvironment) {
  CredentialStoreScope scope;
  // Without this, variables set on the machine that runs the tests could make the velmora source
  // succeed.
  auto cleared = no_built_in_clients();
  EXPECT_EQ(google_configuration_for_source("velmora").error(),
            "Velmora-owned Google OAuth is not configured in this development build. You can still use a custom "
            "Desktop OAuth JSON file.");
  EXPECT_EQ(microsoft_configuration_for_source("velmora").error(),
            "Velmora-owned Microsoft OAuth is not configured in this build. Save a custom Microsoft Entra application "
            "client ID instead.");
  EXPECT_EQ(zoho_configuration_for_source("velmora").error(),
            "Velmora-owned Zoho OAuth is not configured in this build. Save a custom Zoho client ID instead.");
  // Source names are compared exactly, so Custom and VELMORA are unknown sources. The lower-case
  // custom is known, and its error is about the missing stored client instead.
  EXPECT_EQ(google_configuration_for_source("Custom").error(), "Unknown Google OAuth configuration source.");
  EXPECT_EQ(microsoft_configuration_for_source("").error(), "Unknown Microsoft OAuth configuration source.");
  EXPECT_EQ(zoho_configuration_for_source("VELMORA").error(), "Unknown Zoho OAuth configuration source.");
  EXPECT_EQ(zoho_configuration_for_source("custom").error(),
            "No custom Zoho OAuth configuration is stored. Save a Zoho client ID first.");

  {
    // Each pair of braces ends one set of variables before the next begins. Here the id is trimmed
    // and a blank secret becomes none, not an empty string; the endpoints are expected although no
    // variable set here supplies them.
    EnvironmentScope env{{"VELMORA_GOOGLE_CLIENT_ID", " gid "}, {"VELMORA_GOOGLE_CLIENT_SECRET", "  "}};
    auto google = google_configuration_for_source("velmora");
    ASSERT_TRUE(google.has_value());
    EXPECT_EQ(google->client_id, "gid");
    EXPECT_FALSE(google->client_secret.has_value());
    EXPECT_EQ(google->auth_uri, "https://accounts.google.com/o/oauth2/v2/auth");
    EXPECT_EQ(google->token_uri, "https://oauth2.googleapis.com/token");
  }
  {
    // An empty tenant variable means common, unlike the empty region variable further down, which
    // is an error.
    EnvironmentScope env{{"VELMORA_MICROSOFT_CLIENT_ID", "mid"}, {"VELMORA_MICROSOFT_TENANT", ""}};
    EXPECT_EQ(microsoft_configuration_for_source("velmora")->tenant, "common");
  }
  {
    // A tenant that is set but not valid is reported, not quietly replaced by common.
    EnvironmentScope env{{"VELMORA_MICROSOFT_CLIENT_ID", "mid"}, {"VELMORA_MICROSOFT_TENANT", "bad tenant"}};
    EXPECT_TRUE(microsoft_configuration_for_source("velmora").error().starts_with("Microsoft tenant must be"));
  }
  {
    EnvironmentScope env{{"VELMORA_ZOHO_CLIENT_ID", "zid"}, {"VELMORA_ZOHO_REGION", ""}};
    EXPECT_EQ(zoho_configuration_for_source("velmora").error(), kRegionError);
  }
  {
    EnvironmentScope env{{"VELMORA_ZOHO_CLIENT_ID", "zid"}, {"VELMORA_ZOHO_REGION", "\xFF"}};  // not UTF-8: unset
    // environment_text gives none for these bytes, and a missing region defaults to us; the empty
    // text in the block above does reach the region check and fails it.
    EXPECT_EQ(zoho_configuration_for_source("velmora")->region, "us");
  }
}

TEST(AvailabilityReports, NameWhatIsConfigured) {
  CredentialStoreScope scope;
  auto cleared = no_built_in_clients();
  struct Case {
    bool built_in;
    bool custom;
    std::string google, microsoft, zoho;
  };
  // The four combinations of built-in and custom client, each with the message expected from every
  // provider.
  const std::vector<Case> cases = {
      {true, true, "Velmora OAuth and custom Google OAuth credentials are both available.",
       "Velmora OAuth and custom Microsoft OAuth configuration are both available.",
       "Velmora OAuth and custom Zoho OAuth configuration are both available."},
      {true, false, "Velmora-owned Google OAuth is available.", "Velmora-owned Microsoft OAuth is available.",
       "Velmora-owned Zoho OAuth is available."},
      {false, true, "Custom Google Desktop OAuth credentials are available.",
       "Custom Microsoft public-client OAuth configuration is available.",
       "Custom Zoho public-client OAuth configuration is available."},
      {false, false,
       "No Google OAuth configuration is available yet. Import a Desktop OAuth JSON file or configure the Velmora-owned "
       "OAuth client.",
       "No Microsoft OAuth configuration is available yet. Save a Microsoft Entra application client ID.",
       "No Zoho OAuth configuration is available yet. Save a Zoho API Console client ID."},
  };
  for (const auto& c : cases) {
    // A new store for each row. With a shared one, the custom clients written for the first row
    // would still be there in the second, which expects none.
    CredentialStoreScope fresh;
    const EnvironmentScope::Values built_in = {{"VELMORA_GOOGLE_CLIENT_ID", "g"},
                                               {"VELMORA_MICROSOFT_CLIENT_ID", "m"},
                                               {"VELMORA_MICROSOFT_TENANT", "organizations"},
                                               {"VELMORA_ZOHO_CLIENT_ID", "z"},
                                               {"VELMORA_ZOHO_REGION", "jp"}};
    // The optional allows the variables to be set for some rows only and still stay set until the
    // end of the iteration.
    std::optional<EnvironmentScope> env;
    if (c.built_in) env.emplace(built_in);
    if (c.custom) {
      // Written straight to the store, past the checks of the import. An item with an empty client
      // id and no secret still counts as a configured client.
      fresh.store().write(kGoogleConfigurationService, kGoogleConfigurationAccount,
                          R"({"client_id":"","auth_uri":"a","token_uri":"t"})");
      fresh.store().write(kMicrosoftConfigurationService, kMicrosoftConfigurationAccount,
                          R"({"client_id":"72f988bf-86f1-41af-91ab-2d7cd011db47","tenant":"contoso.com"})");
      fresh.store().write(kZohoConfigurationService, kZohoConfigurationAccount, R"({"client_id":"z1","region":"eu"})");
    }
    const auto google = get_google_oauth_configuration();
    const auto microsoft = get_microsoft_oauth_configuration();
    const auto zoho = get_zoho_oauth_configuration();
    EXPECT_EQ(google.message, c.google);
    EXPECT_EQ(microsoft.message, c.microsoft);
    EXPECT_EQ(zoho.message, c.zoho);
    for (bool configured : {google.configured, microsoft.configured, zoho.configured})
      EXPECT_EQ(configured, c.built_in || c.custom);
    // For that item the hint is an empty string, which is distinct from nullopt, the sign that no
    // custom client exists.
    EXPECT_EQ(google.custom_client_id_hint, c.custom ? std::optional<std::string>("") : std::nullopt);
    // The custom client's tenant and region win over the built-in ones: in the first row
    // contoso.com is reported over organizations, and eu over jp. With neither client the defaults
    // are common and us.
    EXPECT_EQ(microsoft.tenant, c.custom ? "contoso.com" : c.built_in ? "organizations" : "common");
    EXPECT_EQ(zoho.region, c.custom ? "eu" : c.built_in ? "jp" : "us");
  }
  // Field order, null hint, and the URLs of "us" for a stored region that is not valid.
  EXPECT_EQ(get_google_oauth_configuration().to_json().dump(),
            "{\"configured\":false,\"builtInConfigured\":false,\"customConfigured\":false,\"customClientIdHint\":null,"
            "\"message\":\"No Google OAuth configuration is available yet. Import a Desktop OAuth JSON file or "
            "configure the Velmora-owned OAuth client.\"}");
  // Saving would refuse this region, so the item is written directly. The report repeats mars as
  // it stands and still calls the client configured.
  scope.store().write(kZohoConfigurationService, kZohoConfigurationAccount, R"({"client_id":"z","region":"mars"})");
  EXPECT_EQ(get_zoho_oauth_configuration().to_json().dump(),
            "{\"configured\":true,\"builtInConfigured\":false,\"customConfigured\":true,\"customClientIdHint\":\"z\","
            "\"region\":\"mars\",\"accountsBaseUrl\":\"https://accounts.zoho.com\",\"mailApiBaseUrl\":"
            "\"https://mail.zoho.com\",\"message\":\"Custom Zoho public-client OAuth configuration is available.\"}");
  // An item that cannot be read counts as absent.
  scope.store().write(kMicrosoftConfigurationService, kMicrosoftConfigurationAccount, "{broken");
  // The report gives only a flag, while the direct read below returns the reason the item could
  // not be used.
  EXPECT_FALSE(get_microsoft_oauth_configuration().custom_configured);
  EXPECT_TRUE(read_custom_microsoft_configuration().error().starts_with(
      "The stored Microsoft OAuth configuration is invalid: "));
  // The Zoho item with region mars is still in the store, so the false below comes from the failed
  // read, not from a missing item.
  scope.store().set_failure(Operation::read, "locked");
  EXPECT_FALSE(get_zoho_oauth_configuration().custom_configured);
  EXPECT_EQ(read_custom_google_configuration().error(), "Could not read the custom Google OAuth configuration: locked");
}

}  // namespace
}  // namespace velmora::signin
