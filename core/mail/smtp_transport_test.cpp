/*
 * Checks which settings build_smtp_transport accepts and how the account cache shares, replaces
 * and drops transports. No SMTP server is needed, because building a transport does not connect.
 * The cache tests put an in-memory credential store in place for each test, while the transport
 * cache itself lives on between tests, so each test works under an account key of its own.
 */
#include "core/mail/smtp_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/mail/smtp_commands.h"
#include "core/mail/smtp_transport_cache.h"
#include "core/platform/memory_credential_store.h"

namespace velmora::mail {
namespace {

using platform::MemoryCredentialStore;
// Tests write passwords straight into the store under this name, so it must be the one the
// password store reads from.
constexpr const char* kService = "com.velmora.desktop.smtp";

SmtpConfiguration config(std::string host, std::uint16_t port, std::string user, std::string password,
                         SmtpSecurity security = SmtpSecurity::start_tls) {
  SmtpConfiguration c;
  c.host = std::move(host);
  c.port = port;
  c.username = std::move(user);
  c.password = std::move(password);
  c.security = security;
  return c;
}

// The first rows carry several faults at once to pin the order. Row one has a blank host, port 0
// and a user without a password, and expects the host text; row two mends only the host and
// expects the port text.
TEST(smtpTransportBuild, ChecksTheSettingsInOrder) {
  const std::string none_refused =
      "Unencrypted SMTP is allowed only for a local SMTP server. Use implicit TLS or STARTTLS for remote servers.";
  const std::string pair_rule = "SMTP username and password must either both be provided or both be empty.";
  struct Case {
    SmtpConfiguration configuration;
    std::string expected;  // empty: builds
  };
  // The user name is trimmed before the pair rule, the password is not: "   " with "pw" is refused
  // as half a login, while "user" with "   " builds. The local-host rule compares exact spellings
  // after trimming, so "  localhost " passes but "LOCALHOST" and "[::1]" do not. The last two rows
  // fail in SmtpConnection::create, and the security mode picks the prefix of the text.
  const Case cases[] = {
      {config("  ", 0, "u", ""), "SMTP host is required."},
      {config("smtp.example.com", 0, "u", ""), "SMTP port must be greater than zero."},
      {config("smtp.example.com", 587, "user", ""), pair_rule},
      {config("smtp.example.com", 587, "   ", "pw"), pair_rule},
      {config("smtp.example.com", 587, "   ", ""), ""},  // both empty: no login
      {config("smtp.example.com", 587, "user", "   "), ""},
      {config("remote.example.com", 25, "", "", SmtpSecurity::none), none_refused},
      {config("LOCALHOST", 25, "", "", SmtpSecurity::none), none_refused},
      {config("127.0.0.2", 25, "", "", SmtpSecurity::none), none_refused},
      {config("[::1]", 25, "", "", SmtpSecurity::none), none_refused},
      {config("0:0:0:0:0:0:0:1", 25, "", "", SmtpSecurity::none), none_refused},
      {config("  localhost ", 25, "", "", SmtpSecurity::none), ""},
      {config("127.0.0.1", 25, "", "", SmtpSecurity::none), ""},
      {config("::1", 25, "", "", SmtpSecurity::none), ""},
      {config("::1", 465, "u", "p", SmtpSecurity::implicit_tls), ""},
      // A host that is not a host name at all cannot steer the connection elsewhere.
      {config("evil.example.com/x@other", 587, "", ""),
       "Could not create a STARTTLS SMTP connection: Bad hostname (host \"evil.example.com/x@other\")"},
      {config("bad host\r\nname", 465, "", "", SmtpSecurity::implicit_tls),
       "Could not create an implicit TLS SMTP connection: Bad hostname (host \"bad host??name\")"},
  };
  for (const auto& c : cases) {
    auto transport = build_smtp_transport(c.configuration);
    if (c.expected.empty())
      EXPECT_TRUE(transport.has_value()) << c.configuration.host << ": " << transport.error();
    else
      EXPECT_EQ(transport.error(), c.expected) << c.configuration.host;
  }
}

TEST(smtpTransportBuild, KeepsTheCheckedSettings) {
  auto c = config("  smtp.example.com ", 587, "  user@example.com ", " pw ", SmtpSecurity::implicit_tls);
  auto transport = build_smtp_transport(c);
  ASSERT_TRUE(transport.has_value());
  const SmtpEndpoint& endpoint = (*transport)->endpoint();
  EXPECT_EQ(endpoint.host, "smtp.example.com");
  ASSERT_TRUE(endpoint.login.has_value());
  EXPECT_EQ(endpoint.login->username, "user@example.com");
  // Spaces can be part of a password, so they are kept.
  EXPECT_EQ(endpoint.login->password, " pw ");
  EXPECT_EQ(endpoint.timeout.count(), 30);
  // The time-out is held between 5 and 120 seconds: 1 is raised to 5, 1000 is lowered to 120, and
  // 77 stays.
  for (auto [given, expected] : {std::pair<std::uint64_t, long>{1, 5}, {1000, 120}, {77, 77}}) {
    c.timeout_seconds = given;
    EXPECT_EQ((*build_smtp_transport(c))->endpoint().timeout.count(), expected);
  }
  // A blank user name with an empty password passes the pair rule and leaves the login unset.
  EXPECT_FALSE((*build_smtp_transport(config("h", 1, " ", "")))->endpoint().login.has_value());
}

// The two configurations differ in letter case, outer spaces, password and time-out, and must
// still give the same text; only the security mode changes it afterwards.
TEST(smtpTransportBuild, FingerprintIgnoresCaseSpacesPasswordAndTimeout) {
  auto a = config(" SMTP.Example.com ", 587, " Me@Example.com", "one");
  auto b = config("smtp.example.com", 587, "me@example.com ", "two");
  b.timeout_seconds = 99;
  EXPECT_EQ(smtp_transport_fingerprint(a), "smtp.example.com|587|me@example.com|starttls");
  EXPECT_EQ(smtp_transport_fingerprint(a), smtp_transport_fingerprint(b));
  b.security = SmtpSecurity::implicit_tls;
  EXPECT_EQ(smtp_transport_fingerprint(b), "smtp.example.com|587|me@example.com|implicit-tls");
  b.security = SmtpSecurity::none;
  EXPECT_EQ(smtp_transport_fingerprint(b), "smtp.example.com|587|me@example.com|none");
}

// Each test gets an empty store as the process default. The fixture shares ownership of it, so a
// test can write passwords directly and count the reads.
class smtpTransportCache : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_shared<MemoryCredentialStore>();
    platform::set_default_credential_store(store_);
  }
  void TearDown() override { platform::set_default_credential_store(nullptr); }

  static std::string fresh_key(const char* name) {
    static std::atomic<int> counter{0};
    return std::string(name) + "-" + std::to_string(++counter) + "@example.com";
  }

  std::shared_ptr<MemoryCredentialStore> store_;
};

TEST_F(smtpTransportCache, SharesOneTransportPerAccountAndSettings) {
  const std::string key = fresh_key("share");
  ASSERT_TRUE(store_->write(kService, key, "stored").has_value());
  auto first = get_or_create_cached_smtp_transport(key, config("smtp.example.com", 587, "Me", ""));
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ((*first)->endpoint().login->password, "stored") << "the stored password replaces the given one";

  // Same settings with other letter case and spaces, and an account key in other case.
  std::string upper = key;
  // toupper is undefined for negative values, hence the cast to unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto again = get_or_create_cached_smtp_transport("  " + upper, config(" SMTP.EXAMPLE.COM", 587, "me ", "typed"));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(first->get(), again->get());
  // The second call was answered from the cache, so it neither read the store nor used "typed".
  EXPECT_EQ(store_->read_count(), 1u);

  // A changed time-out alone keeps the transport; a changed security replaces it. A changed port
  // is another server: the stored password is not handed out for it.
  auto slower = config("smtp.example.com", 587, "me", "");
  slower.timeout_seconds = 100;
  // The hit returns the existing transport, which keeps the time-out it was built with.
  EXPECT_EQ(get_or_create_cached_smtp_transport(key, slower)->get(), first->get());
  // The refusal comes before the cache is changed, so the existing entry stays.
  EXPECT_FALSE(get_or_create_cached_smtp_transport(key, config("smtp.example.com", 465, "me", "")).has_value());
  auto moved = get_or_create_cached_smtp_transport(key, config("smtp.example.com", 587, "me", "", SmtpSecurity::implicit_tls));
  ASSERT_TRUE(moved.has_value()) << moved.error();
  // first still holds the replaced transport, so the new one cannot have been given the same
  // address and comparing pointers is sound. The same goes for moved and rebuilt below.
  EXPECT_NE(moved->get(), first->get());
  EXPECT_EQ(get_or_create_cached_smtp_transport(key, config("smtp.example.com", 587, "me", "", SmtpSecurity::implicit_tls))->get(),
            moved->get());

  // Removal must turn the key into the same form as the lookup; with this spelling a raw
  // comparison would miss the entry.
  invalidate_cached_smtp_transport(" " + upper);
  auto rebuilt = get_or_create_cached_smtp_transport(key, config("smtp.example.com", 587, "me", "", SmtpSecurity::implicit_tls));
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_NE(rebuilt->get(), moved->get());
  EXPECT_EQ(store_->read_count(), 1u) << "the password came from memory every time";
}

TEST_F(smtpTransportCache, SavingOrDeletingThePasswordDropsTheEntry) {
  const std::string key = fresh_key("resave");
  ASSERT_TRUE(save_smtp_credential({key, "old"}).has_value());
  auto first = get_or_create_cached_smtp_transport(key, config("smtp.example.com", 587, "me", ""));
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(save_smtp_credential({key, "new"}).has_value());
  // The settings are the same as before and the fingerprint ignores the password, so only dropping
  // the entry at the save can bring "new" into use.
  auto second = get_or_create_cached_smtp_transport(key, config("smtp.example.com", 587, "me", ""));
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(first->get(), second->get());
  EXPECT_EQ((*second)->endpoint().login->password, "new");

  ASSERT_TRUE(delete_smtp_credential({key}).has_value());
  // An entry left in the cache would still match and be returned; the error shows that the lookup
  // went on to the store.
  EXPECT_EQ(get_or_create_cached_smtp_transport(key, config("smtp.example.com", 587, "me", "")).error(),
            "No saved SMTP credential was found for this sender account.");
}

// The stored password is read before build_smtp_transport checks anything, so a missing one hides
// faults in the settings.
TEST_F(smtpTransportCache, MissingPasswordComesBeforeTheSettingsRules) {
  const std::string key = fresh_key("nopass");
  EXPECT_EQ(get_or_create_cached_smtp_transport(key, config("smtp.example.com", 587, "", "")).error(),
            "No saved SMTP credential was found for this sender account.");
  ASSERT_TRUE(store_->write(kService, key, "pw").has_value());
  // The given password is empty, but the stored "pw" replaces it, so the blank user name now
  // breaks the pair rule.
  EXPECT_EQ(get_or_create_cached_smtp_transport(key, config("smtp.example.com", 587, " ", "")).error(),
            "SMTP username and password must either both be provided or both be empty.");
  EXPECT_EQ(get_or_create_cached_smtp_transport(key, config("smtp.example.com", 0, "me", "")).error(),
            "SMTP port must be greater than zero.");
}

// Several threads may miss and build a transport each. The second look under the cache lock must
// leave one of them, and hand that one to all callers.
TEST_F(smtpTransportCache, RacingMissesEndWithOneSharedTransport) {
  const std::string key = fresh_key("race");
  ASSERT_TRUE(store_->write(kService, key, "pw").has_value());
  // Sized before the threads start: each thread writes only its own slot and nothing reallocates,
  // so no lock is needed.
  std::vector<std::shared_ptr<SmtpTransport>> got(12);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      auto t = get_or_create_cached_smtp_transport(key, config("smtp.example.com", 587, "me", ""));
      // A failed call leaves the slot null, which the loop after the joins reports.
      if (t) got[i] = *t;
    });
  for (auto& t : threads) t.join();
  // Runs after all joins, so it returns the entry that the race left in the cache.
  auto kept = get_or_create_cached_smtp_transport(key, config("smtp.example.com", 587, "me", ""));
  ASSERT_TRUE(kept.has_value());
  for (const auto& t : got) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t.get(), kept->get()) << "every caller got the one stored transport";
  }
}

}  // namespace
}  // namespace velmora::mail
