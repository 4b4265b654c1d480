/*
 * Drives the HTTP client used for provider calls and then asks the fake provider what reached it,
 * so a rule is checked on the wire as well as in the returned value. A client test resets the
 * fake, sends through a client, and compares the recorded requests, their source ports or the
 * client's count of idle connections. The fake is reached through static functions, so its records
 * are shared between tests and the reset has to come before the sends.
 */
#include "core/mail/provider_http_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/signin/provider_fake_peer.h"

namespace velmora::mail {
namespace {

using signin::testing::ProviderFake;

TEST(FormEncode, EncodesLikeAnHtmlForm) {
  // A space becomes +, so a real plus must turn into %2B to stay distinct. The tilde is escaped
  // too, the accented e goes out as its two UTF-8 bytes, and an empty value keeps its equals sign.
  EXPECT_EQ(form_encode({{"a b", "c+d"}, {"redirect_uri", "http://127.0.0.1:5/"}, {"x", "*-._~!'()"}, {"e", ""},
                         {"u", "\u00e9"}}),
            "a+b=c%2Bd&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2F&x=*-._%7E%21%27%28%29&e=&u=%C3%A9");
  EXPECT_EQ(form_encode({}), "");
}

TEST(ProviderHttpClient, ReusesPooledConnectionsAcrossCalls) {
  ProviderFake::reset();
  auto client = api_http_client();
  ASSERT_TRUE(client.has_value()) << client.error();
  EXPECT_EQ(client->get(), api_http_client()->get());  // one shared client
  for (int i = 0; i < 3; ++i) {
    auto answer = (*client)->send(HttpRequest::get("https://graph.microsoft.com/v1.0/me").bearer("ms-access-1"));
    ASSERT_TRUE(answer.has_value()) << answer.error().text;
    EXPECT_EQ(answer->status, 200);
  }
  const auto requests = ProviderFake::requests_to("graph.microsoft.com", "/v1.0/me");
  ASSERT_EQ(requests.size(), 3u);
  // peer_port is the client's end of the connection, so three equal ports mean that one connection
  // carried the three requests.
  EXPECT_EQ(requests[0].peer_port, requests[1].peer_port);
  EXPECT_EQ(requests[1].peer_port, requests[2].peer_port);
  EXPECT_EQ((*client)->idle_connection_count("https://graph.microsoft.com:443"), 1u);
}

TEST(ProviderHttpClient, KeepsAtMost16IdleConnectionsPerHost) {
  ProviderFake::reset();
  // A client of its own starts with an empty pool, so connections left by the shared client can't
  // disturb the count.
  auto client = HttpClient::create(api_client_settings());
  ASSERT_TRUE(client.has_value());
  std::vector<std::thread> threads;
  std::atomic<int> answered{0};
  for (int i = 0; i < 24; ++i)
    threads.emplace_back([&] {
      auto answer = (*client)->send(HttpRequest::get("https://mail.zoho.eu/api/accounts")
                                        .header("Authorization", "Zoho-oauthtoken zoho-access-1"));
      if (answer && answer->status == 200) ++answered;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered.load(), 24);
  const auto idle = (*client)->idle_connection_count("https://mail.zoho.eu:443");
  // How many connections the 24 threads open depends on timing: if they run one after another a
  // single one is enough, hence a range instead of an exact number.
  EXPECT_GE(idle, 1u);
  EXPECT_LE(idle, 16u);
}

TEST(ProviderHttpClient, NeverFollowsRedirects) {
  ProviderFake::reset();
  auto client = HttpClient::create(signin_client_settings());
  ASSERT_TRUE(client.has_value());
  HttpRequest request = HttpRequest::get("https://accounts.google.com/o/oauth2/v2/auth");
  request.query = {{"redirect_uri", "https://gmail.googleapis.com/elsewhere"}, {"state", "s"}};
  request.bearer("secret-token");
  auto answer = (*client)->send(request);
  ASSERT_TRUE(answer.has_value()) << answer.error().text;
  EXPECT_EQ(answer->status, 302);
  EXPECT_TRUE(answer->header("Location").value_or("").starts_with("https://gmail.googleapis.com/elsewhere/?state=s"));
  EXPECT_EQ(ProviderFake::requests().size(), 1u);  // the bearer token went nowhere else
  EXPECT_EQ(ProviderFake::requests()[0].query, "redirect_uri=https%3A%2F%2Fgmail.googleapis.com%2Felsewhere&state=s");
}

TEST(ProviderHttpClient, RefusesPlainHttpAndLineBreaksInHeaders) {
  ProviderFake::reset();
  auto client = HttpClient::create(signin_client_settings());
  ASSERT_TRUE(client.has_value());
  auto plain = (*client)->send(HttpRequest::get("http://graph.microsoft.com/v1.0/me"));
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error().stage, HttpFailure::Stage::no_answer);
  EXPECT_EQ(plain.error().text, "provider requests must use https: http");
  // Sent as it is, the CR LF would end Content-Type and start a second header, X-Injected. The
  // error names the header and leaves its value out.
  auto injected = (*client)->send(
      HttpRequest::get("https://graph.microsoft.com/v1.0/me").header("Content-Type", "text/plain\r\nX-Injected: 1"));
  ASSERT_FALSE(injected.has_value());
  EXPECT_EQ(injected.error().text, "the request header Content-Type contains a line break");
  EXPECT_TRUE(ProviderFake::requests().empty());
}

TEST(ProviderHttpClient, DescribesStatusesAndKeepsHeaders) {
  ProviderFake::reset();
  // The body is given in base64 because its last byte, 0xff, is not valid UTF-8 and could not
  // stand in a JSON string.
  ProviderFake::queue({{"method", "GET"}, {"host", "graph.microsoft.com"}, {"path", "/v1.0/me"}, {"status", 429},
                       {"headers", {{"Retry-After", " 7 "}, {"request-id", "r-1"}}}, {"body_base64", "c2xvdyBkb3duIP8="}});
  auto client = HttpClient::create(signin_client_settings());
  auto answer = (*client)->send(HttpRequest::get("https://graph.microsoft.com/v1.0/me"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status_error_text(), "HTTP status 429 Too Many Requests");
  // Lookup ignores the case of the name, and the spaces around the value are gone.
  EXPECT_EQ(answer->header("retry-after").value_or(""), "7");
  EXPECT_EQ(answer->header("REQUEST-ID").value_or(""), "r-1");
  EXPECT_EQ(answer->body, "slow down \xff");
  EXPECT_EQ(answer->body_text(), "slow down \xef\xbf\xbd");  // invalid UTF-8 is replaced
}

}  // namespace
}  // namespace velmora::mail
