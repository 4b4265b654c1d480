/*
 * Checks the gathered form from both ends: how a message is split, numbered and refused, and how
 * answers become lines. The dispatch test sends the same requests once gathered and once singly
 * through one dispatcher, then compares the kept answers pair by pair. It reads them straight
 * after dispatching, so it depends on the synchronous echo command and the failing requests being
 * answered before the dispatch calls return.
 */
#include "core/commands/gathered.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::commands {

namespace {

// Keeps the one answer a call gets (a second one fails the test).
class KeptAnswer final : public Resolver {
 public:
  void resolve(std::string result_json) override { keep(true, std::move(result_json)); }
  void reject(std::string message) override { keep(false, std::move(message)); }
  // The flag is true for resolve and false for reject, so comparing two pairs compares the outcome
  // as well as the text.
  std::optional<std::pair<bool, std::string>> answer;
  int count = 0;

 private:
  void keep(bool ok, std::string text) {
    // A second answer would overwrite the first, so only this count reveals it; the dispatch test
    // expects exactly 1.
    ++count;
    answer.emplace(ok, std::move(text));
  }
};

// Joins n copies of one echo request with n - 1 line breaks: 3 gives two breaks, and 0 gives an
// empty text, which reads as no requests at all.
std::string text_of(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += '\n';
    out += R"({"cmd":"echo","args":{"text":"x"}})";
  }
  return out;
}

class GatheredTest : public ::testing::Test {
 protected:
  GatheredTest() : dispatcher_(table(), pool_) {}

  // Static because it runs in the constructor's initializer list, before dispatcher_ exists.
  static CommandTable table() {
    CommandTable t;
    t.add(sync_command(
        "echo", [](std::string text) -> std::expected<std::string, std::string> { return text; },
        Arg<std::string>{"text"}));
    return t;
  }

  // Declared before dispatcher_, which is constructed with it: members are built in this order and
  // destroyed in reverse, so the pool outlives the dispatcher.
  WorkerPool pool_;
  Dispatcher dispatcher_;
};

}  // namespace

TEST(GatheredMessage, SplitsItsRequestsAndNumbersThemFromFirst) {
  // Kept in a named string because the views compared below point into it.
  const std::string requests = "{\"cmd\":\"a\"}\n{\"cmd\":\"b\"}\n";
  auto message = read_gathered("page-1", 41, requests);
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->channel, "page-1");
  EXPECT_EQ(message->first, 41u);
  // A trailing line break leaves an empty last request, which is answered as invalid like any other.
  EXPECT_EQ(message->requests, (std::vector<std::string_view>{"{\"cmd\":\"a\"}", "{\"cmd\":\"b\"}", ""}));

  // A temporary is enough here: an empty text yields no views that could outlive it.
  auto poll = read_gathered("page-1", 0, std::string());
  ASSERT_TRUE(poll);
  EXPECT_TRUE(poll->requests.empty());
}

TEST(GatheredMessage, MalformedFieldsRejectTheWholeMessage) {
  const std::string some = text_of(1);
  EXPECT_EQ(read_gathered(std::nullopt, 0, some).error(),
            "Invalid gathered message: `channel` must be a text of 1 to 128 characters.");
  EXPECT_FALSE(read_gathered("", 0, some));
  // 129 and 128 characters sit on either side of the channel limit.
  EXPECT_FALSE(read_gathered(std::string(129, 'c'), 0, some));
  EXPECT_TRUE(read_gathered(std::string(128, 'c'), 0, some));
  // Each value trips a different condition: absent, negative, fractional, not a number, and too
  // large. 1e300 is finite and whole, so only the upper limit refuses it.
  for (std::optional<double> first : {std::optional<double>(), std::optional<double>(-1), std::optional<double>(1.5),
                                      std::optional<double>(std::nan("")), std::optional<double>(1e300)}) {
    auto read = read_gathered("p", first, some);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Invalid gathered message: `first` must be a whole number from 0.");
  }
  // The last request's number must stay exact in the page.
  EXPECT_TRUE(read_gathered("p", 9007199254740991.0, some));
  // The second request would get number 2^53, one past the limit, although `first` itself is
  // allowed.
  EXPECT_FALSE(read_gathered("p", 9007199254740991.0, text_of(2)));
  EXPECT_EQ(read_gathered("p", 0, std::nullopt).error(), "Invalid gathered message: `requests` must be a text.");
}

TEST(GatheredMessage, AnOversizedMessageIsRejected) {
  // Exactly the limit passes, which pins the count test as happening before the push and not after
  // it.
  EXPECT_EQ(read_gathered("p", 0, text_of(kMaxGatheredRequests))->requests.size(), kMaxGatheredRequests);
  auto oversized = read_gathered("p", 0, text_of(kMaxGatheredRequests + 1));
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error(), "Invalid gathered message: it carries more than 256 requests.");
}

TEST_F(GatheredTest, EveryRequestIsAnsweredAsTheSameSingleMessageWouldBe) {
  // Good requests stand at both ends, so the last one shows that the failures between them do not
  // stop the loop. No entry holds a raw line break, which would split it in two and shift the
  // later numbers.
  const std::vector<std::string> requests = {
      R"({"cmd":"echo","args":{"text":"first"}})",
      R"({"cmd":"nope"})",
      R"({"cmd":"echo","args":{"text":5}})",
      R"({"cmd":"echo","args":{"text":"a","text":"b"}})",
      R"({"cmd":"echo","args":[1]})",
      R"({"cmd":"echo","args":{"text":"unterminated)",
      R"({"args":{}})",
      R"("just text")",
      "",
      R"({"cmd":"echo","args":{"text":"last"}})",
  };
  std::string joined;
  for (std::size_t i = 0; i < requests.size(); ++i) joined += (i ? "\n" : "") + requests[i];

  auto message = read_gathered("p", 100, joined);
  ASSERT_TRUE(message) << message.error();
  ASSERT_EQ(message->requests.size(), requests.size());

  std::map<std::uint64_t, std::shared_ptr<KeptAnswer>> gathered;
  dispatch_gathered(dispatcher_, *message, [&](std::uint64_t number) {
    auto kept = std::make_shared<KeptAnswer>();
    // emplace reports false for a number already in the map, so this catches a repeated number,
    // while the size check after the dispatch catches a skipped request.
    EXPECT_TRUE(gathered.emplace(number, kept).second) << "number " << number << " given twice";
    return kept;
  });
  ASSERT_EQ(gathered.size(), requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    auto single = std::make_shared<KeptAnswer>();
    dispatcher_.dispatch_message(requests[i], single);
    // Request i was given number 100 + i, so the empty text at index 8 is found under 108.
    const auto& kept = gathered.at(100 + i);
    // Both answers must exist before they are dereferenced below, hence ASSERT and not EXPECT.
    ASSERT_TRUE(single->answer && kept->answer) << requests[i];
    EXPECT_EQ(kept->count, 1) << requests[i];
    EXPECT_EQ(*kept->answer, *single->answer) << requests[i];
  }
  // Fixed expectations are needed besides the comparison, which would also pass if both routes
  // gave the same wrong answer.
  EXPECT_EQ(*gathered.at(100)->answer, std::make_pair(true, std::string("\"first\"")));
  EXPECT_EQ(*gathered.at(101)->answer, std::make_pair(false, std::string("Command nope not found")));
  EXPECT_FALSE(gathered.at(108)->answer->first);
  EXPECT_TRUE(gathered.at(108)->answer->second.starts_with("Invalid command message")) << gathered.at(108)->answer->second;
}

TEST(GatheredAnswers, LinesCarryNumbersResultsAndErrorTexts) {
  std::string lines;
  // Holds no line break, so it is copied as it stands. The key order shows this: a parse and dump
  // through Json would sort "message" before "success".
  append_answer_line(lines, 7, true, R"({"success":true,"message":"sent"})");
  append_answer_line(lines, 8, false, "Line one\nline \"two\"");
  append_answer_line(lines, 9, true, "{\n  \"a\": [1, 2]\n}");
  // Marked as a result but cut short. Its line break sends it through the parser, which fails, so
  // the line turns into an error.
  append_answer_line(lines, 10, true, "{\"a\":\n");
  EXPECT_EQ(lines,
            "7 ={\"success\":true,\"message\":\"sent\"}\n"
            "8 !\"Line one\\nline \\\"two\\\"\"\n"
            "9 ={\"a\":[1,2]}\n"
            "10 !\"The command's answer was not valid JSON.\"");
}

}  // namespace velmora::commands
