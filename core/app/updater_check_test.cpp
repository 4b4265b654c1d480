/*
 * Exercises the update check on two levels. UpdateAnswer feeds literal statuses and bodies
 * straight to read_update_answer and needs no server; the UpdateCheck tests run check_for_update
 * against a local UpdateServer, which covers the address template, redirects, fallback and
 * transport errors. The running version is 0.1.4 throughout, so the outcome of a well-formed offer
 * hangs on how its version compares with that. Server tests allow plain HTTP through request_for,
 * except where the refusal itself is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/updater_check.h"
#include "core/app/updater_test_support.h"

namespace velmora::app {
namespace {

using testing::ServedAnswer;
using testing::UpdateServer;

// The placeholders are filled during check_for_update; with the values in request_for the path
// becomes /api/updater/stable/linux/x86_64/0.1.4, which the tests register on the server.
constexpr const char* kEndpointPath = "/api/updater/stable/{{target}}/{{arch}}/{{current_version}}";

// Plain HTTP is allowed by default because the tests use the server's http origin; passing false
// tests the refusal.
UpdateCheckRequest request_for(const UpdateServer& server, bool allow_plain_http = true) {
  return UpdateCheckRequest{{server.origin() + kEndpointPath}, "linux", "x86_64", "0.1.4", allow_plain_http};
}

ServedAnswer json_answer(int status, const std::string& body) {
  ServedAnswer answer;
  answer.status = status;
  answer.body = body;
  answer.content_type = "application/json";
  return answer;
}

TEST(UpdateAnswer, ReadsTheEndpointsAnswers) {
  // The endpoint list stays empty because read_update_answer does not look at it; plain HTTP is
  // off so that the "plain http package" row is refused.
  const UpdateCheckRequest request{{}, "linux", "x86_64", "0.1.4", false};
  struct Case {
    const char* label;
    long status;
    std::string body;
    // "none", "update", or the start of the error text
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"no content", 204, "", "none"},
      {"flat answer", 200,
       R"({"version":"0.2.0","url":"https://updates.test/v.bin","signature":"c2ln","notes":"Fixes","pub_date":"2030-01-01T00:00:00Z"})",
       "update"},
      {"per-platform answer", 200,
       R"({"version":"v0.2.0","platforms":{"linux-x86_64":{"url":"https://updates.test/l","signature":"c2ln"},"linux-aarch64":{"url":"https://updates.test/a","signature":"eA=="}}})",
       "update"},
      {"same version", 200, R"({"version":"0.1.4","url":"https://updates.test/v.bin","signature":"c2ln"})", "none"},
      {"older version", 200, R"({"version":"0.1.3","url":"https://updates.test/v.bin","signature":"c2ln"})", "none"},
      {"pre-release of the running version", 200,
       R"({"version":"0.1.4-rc.1","url":"https://updates.test/v.bin","signature":"c2ln"})", "none"},
      {"not found", 404, "nope", "The update server answered HTTP 404."},
      {"server error", 500, "{}", "The update server answered HTTP 500."},
      {"not JSON", 200, "<html>", "The update server's answer is not a JSON object."},
      {"JSON array", 200, "[]", "The update server's answer is not a JSON object."},
      {"duplicate keys", 200, R"({"version":"0.2.0","version":"0.3.0"})", "The update server's answer is not a JSON object."},
      {"no version", 200, R"({"url":"https://updates.test/v.bin","signature":"c2ln"})", "The update server's answer names no version."},
      {"blank version", 200, R"({"version":"  ","url":"https://updates.test/v.bin","signature":"c2ln"})",
       "The update server's answer names no version."},
      {"version a number", 200, R"({"version":2,"url":"https://updates.test/v.bin","signature":"c2ln"})",
       "The update server's answer names no version."},
      {"no signature", 200, R"({"version":"0.2.0","url":"https://updates.test/v.bin"})",
       "The update server's answer lacks the package address or its signature."},
      {"empty url", 200, R"({"version":"0.2.0","url":"","signature":"c2ln"})",
       "The update server's answer lacks the package address or its signature."},
      {"other platform only", 200,
       R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://updates.test/w","signature":"c2ln"}}})",
       "The update server offers no package for linux-x86_64."},
      {"plain http package", 200, R"({"version":"0.2.0","url":"http://updates.test/v.bin","signature":"c2ln"})",
       "The update address must use HTTPS: http://updates.test/v.bin"},
      {"file package", 200, R"({"version":"0.2.0","url":"file:///etc/passwd","signature":"c2ln"})",
       "The update address must use HTTPS: file:///etc/passwd"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since the assertions below are shared by the whole
    // table.
    SCOPED_TRACE(c.label);
    auto answer = read_update_answer(c.status, c.body, request);
    if (c.outcome == "none") {
      // "none" needs two checks: the result is a success, and the optional inside it is empty.
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_FALSE(answer->has_value());
    } else if (c.outcome == "update") {
      ASSERT_TRUE(answer) << answer.error();
      ASSERT_TRUE(answer->has_value());
    } else {
      ASSERT_FALSE(answer);
      // The full text is compared, so an outcome entry for an error must hold the complete
      // message.
      EXPECT_EQ(answer.error(), c.outcome);
    }
  }

  // Rows are picked by position: 1 is the flat answer and 2 the per-platform one, so a row
  // inserted above them breaks these checks. The loop has already asserted that both hold an
  // update, so they are dereferenced without another check.
  auto flat = *read_update_answer(200, cases[1].body, request);
  EXPECT_EQ(flat->version, "0.2.0");
  EXPECT_EQ(flat->current_version, "0.1.4");
  EXPECT_EQ(flat->download_url, "https://updates.test/v.bin");
  EXPECT_EQ(flat->signature, "c2ln");
  EXPECT_EQ(flat->notes, "Fixes");
  EXPECT_EQ(flat->pub_date, "2030-01-01T00:00:00Z");
  auto per_platform = *read_update_answer(200, cases[2].body, request);
  // The linux-x86_64 entry must be chosen over linux-aarch64, whose address ends in /a.
  EXPECT_EQ(per_platform->download_url, "https://updates.test/l");
  EXPECT_FALSE(per_platform->notes);
}

TEST(UpdateCheck, AsksTheEndpointForThisTargetArchitectureAndVersion) {
  UpdateServer server;
  server.answer("/api/updater/stable/linux/x86_64/0.1.4",
                json_answer(200, R"({"version":"0.1.5","url":")" + server.origin() + R"(/p","signature":"c2ln"})"));
  auto found = check_for_update(request_for(server));
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "0.1.5");
  EXPECT_EQ(server.requested_paths(), std::vector<std::string>{"/api/updater/stable/linux/x86_64/0.1.4"});
}

TEST(UpdateCheck, NothingNewerFollowsRedirectsAndFallsBackToTheNextEndpoint) {
  UpdateServer server;
  ServedAnswer none;
  none.status = 204;
  server.answer("/api/updater/stable/linux/x86_64/0.1.4", none);
  auto nothing = check_for_update(request_for(server));
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_FALSE(nothing->has_value());

  ServedAnswer moved;
  moved.status = 302;
  // The location is relative, so it resolves against the server's own origin and keeps the http
  // scheme that this request allows.
  moved.extra_headers = "Location: /elsewhere\r\n";
  server.answer("/moved/linux", moved);
  server.answer("/elsewhere", json_answer(200, R"({"version":"1.0.0","url":"https://x.test/p","signature":"c2ln"})"));
  auto request = request_for(server);
  // No answer is registered for /broken/linux, so the update has to come from the second endpoint,
  // by way of its redirect.
  request.endpoints = {server.origin() + "/broken/{{target}}", server.origin() + "/moved/{{target}}"};
  auto found = check_for_update(request);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "1.0.0");
}

TEST(UpdateCheck, ReportsUnreachableAndRefusedEndpoints) {
  UpdateServer server;
  // Were this body read, the error would be about a missing version, not about HTTPS.
  server.answer("/api/updater/stable/linux/x86_64/0.1.4", json_answer(200, "{}"));
  // Plain HTTP only where the caller allows it (a test build's loopback server).
  auto refused = check_for_update(request_for(server, false));
  ASSERT_FALSE(refused);
  // rfind with position 0 tests for a prefix; the port that follows comes from the running server.
  EXPECT_EQ(refused.error().rfind("The update address must use HTTPS: http://127.0.0.1:", 0), 0u) << refused.error();
  // No request arrived, so the address was refused before anything was sent.
  EXPECT_TRUE(server.requested_paths().empty());

  auto request = request_for(server);
  // Depends on nothing listening on loopback port 9.
  request.endpoints = {"http://127.0.0.1:9/api/updater/stable/{{target}}/{{arch}}/{{current_version}}"};
  auto unreachable = check_for_update(request);
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().rfind("Could not reach the update server: ", 0), 0u) << unreachable.error();

  request.endpoints.clear();
  EXPECT_EQ(check_for_update(request).error(), "No update endpoint is configured.");

  // An endless answer is cut off.
  ServedAnswer endless = json_answer(200, "{\"notes\":\"" + std::string(2 << 20, 'x') + "\"}");
  // The body holds 2 << 20 = 2,097,152 filler bytes, twice the limit of 1 << 20, so the transfer
  // ends before read_update_answer sees it.
  server.answer("/long", endless);
  request.endpoints = {server.origin() + "/long"};
  auto too_long = check_for_update(request);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "The update server's answer is too long.");
}

}  // namespace
}  // namespace velmora::app
