/*
 * Checks the command dispatcher end to end: bridge messages go in as JSON text, and the recorded
 * answers are compared word for word, along with the thread that delivered them. The fixture
 * builds a table of small synchronous and asynchronous commands that succeed, fail, throw or
 * block, and puts a dispatcher with a real worker pool in front of it. Each test sends messages
 * and reads the answers from a recording resolver, which can wait for one that comes from a
 * worker. Gates hold bodies back where a test needs them to overlap or to finish in a chosen
 * order. At the end of a test the pool is drained first and the answers are counted afterwards, so
 * a late second answer is noticed too.
 */
#include "core/commands/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/commands/result_records.h"

namespace velmora::commands {

namespace {

enum class Security { implicit_tls };

}  // namespace

// Has to stand in velmora::commands itself, because a specialization cannot be declared inside the
// unnamed namespace that holds the enum. It must also come before MailboxSettings::from_json,
// whose read of "security" instantiates it.
template <>
struct Decoder<Security> {
  static std::expected<Security, std::string> decode(const Json& value) {
    // With a single variant the error text has no "one of": "startTls" gives "unknown variant
    // `startTls`, expected `implicitTls`". Names are compared exactly, so "ImplicitTls" is refused
    // as well.
    return decode_variant<Security>(value, {{"implicitTls", Security::implicit_tls}});
  }
};

namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 20s;

// The shape of the mailbox settings record: a text, a u16 and a one-variant enum.
struct MailboxSettings {
  std::string host;
  std::uint16_t port = 0;
  Security security = Security::implicit_tls;

  // The exact return type is what makes this a DecodableRecord, so that Arg<MailboxSettings> finds
  // a decoder without a specialization of its own.
  static std::expected<MailboxSettings, std::string> from_json(const Json& value) {
    MailboxSettings out;
    FieldReader reader(value, "ImapConfiguration");
    // The order of the calls decides which error is reported when several fields are bad, since
    // the reader keeps the first failure and skips the calls after it.
    reader.required("host", out.host).required("port", out.port).required("security", out.security);
    // The move is needed for more than speed: finish takes T&&, so passing `out` as an lvalue
    // would deduce a reference type for the expected it returns.
    return reader.finish(std::move(out));
  }
};

// Keeps every answer it receives, with the thread that delivered it.
class RecordingResolver final : public Resolver {
 public:
  struct Answer {
    bool resolved = false;
    std::string text;
    std::thread::id thread;
  };

  // The thread id is taken here, in the thread that calls the resolver, so it tells where the
  // answer was delivered and not where the test later reads it.
  void resolve(std::string result_json) override { record({true, std::move(result_json), std::this_thread::get_id()}); }
  void reject(std::string message) override { record({false, std::move(message), std::this_thread::get_id()}); }

  // The first answer, waiting for it up to the deadline.
  std::optional<Answer> wait() {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so an answer that came before the call is returned
    // at once. Nothing is removed from the list: wait() can be repeated and gives the same first
    // answer, while count() still shows any further ones.
    if (!changed_.wait_for(lock, kDeadline, [this] { return !answers_.empty(); })) return std::nullopt;
    return answers_.front();
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  void record(Answer answer) {
    std::lock_guard lock(mutex_);
    // Answers beyond the first are kept and not refused, since a repeated answer is the very thing
    // that count() has to show.
    answers_.push_back(std::move(answer));
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

// Blocks bodies until a count is reached, with a deadline so a fault shows as a failure, not a hang.
class Gate {
 public:
  // The arrival count never goes down while bodies arrive, so a gate that has opened stays open
  // for later arrivals.
  explicit Gate(int needed) : needed_(needed) {}
  // Counts one arrival and waits until `needed` have arrived.
  bool arrive_and_wait() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    // Wakes the bodies already waiting so that they check the count again. With `needed` at 10,
    // the tenth arrival releases the other nine and passes straight through itself.
    changed_.notify_all();
    // False means that the deadline passed with too few arrivals; the bodies turn that into an
    // error answer, which the test then reports as a wrong text.
    return changed_.wait_for(lock, kDeadline, [this] { return arrived_ >= needed_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    // Sets the count in place of adding to it, so opening works whether or not the body has
    // arrived yet: with `needed` at 2, a body that arrives afterwards makes the count 3 and
    // passes.
    arrived_ = needed_;
    changed_.notify_all();
  }
  int arrived() const {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  const int needed_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
};

using Outcome = std::expected<OrderedJson, std::string>;

// Owns the pool, the dispatcher and the state that the command bodies reach through `this`. The
// bodies may run on workers, so the pool has to be finished before that state goes away.
class DispatcherTest : public ::testing::Test {
 protected:
  // table() runs while the members are being initialised, which works because the members its
  // bodies use are declared ahead of the pool and the dispatcher. The dispatcher keeps only a
  // reference to the pool, so the pool has to exist first.
  DispatcherTest() : pool_(std::make_unique<WorkerPool>()), dispatcher_(std::make_unique<Dispatcher>(table(), *pool_)) {}

  void TearDown() override {
    // Draining comes before counting: a call that is still running would otherwise show no answer,
    // and a second answer on its way would be missed. Tests that have drained already lose
    // nothing, as resetting an empty pointer does nothing.
    drain();
    // Every call that the dispatcher took got exactly one answer.
    for (const auto& [message, resolver] : calls_)
      EXPECT_EQ(resolver->count(), 1u) << "answers to " << message;
  }

  // Builds one command for each way a call can go. Most bodies count themselves in body_calls_,
  // but "gather", "slow" and "fast" do not, so a check of that counter says nothing about those
  // three.
  CommandTable table() {
    CommandTable t;
    t.add(sync_command(
        "echo",
        [this](std::string text) -> std::expected<SmtpCommandResult, std::string> {
          ++body_calls_;
          return SmtpCommandResult{true, text, std::nullopt};
        },
        Arg<std::string>{"text"}));
    t.add(sync_command("fail_sync", [this]() -> Outcome {
      ++body_calls_;
      return std::unexpected("Could not read the SMTP password from secure storage: no such item");
    }));
    t.add(sync_command("throw_sync", [this]() -> Outcome {
      // Counted before the throw, so a body that throws still shows up as having run.
      ++body_calls_;
      throw std::runtime_error("bad state");
    }));
    t.add(sync_command("nothing", [this]() -> std::expected<std::nullptr_t, std::string> {
      ++body_calls_;
      return nullptr;
    }));
    t.add(sync_command("no_attachments",
                       [this]() -> std::expected<std::vector<PickedEmailAttachment>, std::string> {
                         ++body_calls_;
                         return std::vector<PickedEmailAttachment>{};
                       }));
    // The order of the Arg list at the end is the decoding order, and with it the order in which
    // errors are found: a call with no arguments is refused for accountKey, not for configuration.
    t.add(async_command(
        "scan_mailbox", "Mailbox bounce-scan",
        [this](std::string account_key, MailboxSettings settings, std::optional<std::uint32_t> max) -> Outcome {
          ++body_calls_;
          return OrderedJson{{"accountKey", account_key},
                             {"host", settings.host},
                             {"port", settings.port},
                             {"maxMessages", max ? OrderedJson(*max) : OrderedJson(nullptr)}};
        },
        Arg<std::string>{"accountKey"}, Arg<MailboxSettings>{"configuration"},
        Arg<std::optional<std::uint32_t>>{"maxMessages"}));
    t.add(async_command(
        "async_echo", "Echo",
        [this](std::string text) -> std::expected<SmtpCommandResult, std::string> {
          ++body_calls_;
          body_thread_ = std::this_thread::get_id();
          return SmtpCommandResult{true, text, "250 OK"};
        },
        Arg<std::string>{"text"}));
    t.add(async_command("async_fail", "Failing", [this]() -> Outcome {
      ++body_calls_;
      return std::unexpected("Could not connect to the SMTP server: connection refused");
    }));
    t.add(async_command(
        "async_throw", "Exploding",
        [this](bool unknown) -> Outcome {
          ++body_calls_;
          // An int is not a std::exception, so there is no message to read and the dispatcher
          // falls back to "the task ended with an unknown error". The other branch throws an
          // exception whose text does reach the caller.
          if (unknown) throw 42;
          throw std::runtime_error("disk on fire");
        },
        Arg<bool>{"unknown"}));
    t.add(async_command(
        "gather", "Gather",
        [this](std::uint32_t n) -> Outcome {
          // Returns only when ten of these bodies are inside at the same time. A pool that ran
          // fewer at once would leave them waiting until the deadline and then answer with this
          // error.
          if (!gather_.arrive_and_wait()) return std::unexpected("the ten bodies did not run at once");
          return OrderedJson{{"n", n}};
        },
        Arg<std::uint32_t>{"n"}));
    t.add(async_command("slow", "Slow", [this]() -> std::expected<std::string, std::string> {
      // This body is just one of the two arrivals the gate needs, so it stays blocked until the
      // test opens the gate. The result is a std::string and is answered as JSON, quotes included.
      if (!slow_gate_.arrive_and_wait()) return std::unexpected("never released");
      return std::string("slow");
    }));
    t.add(async_command("fast", "Fast", []() -> std::expected<std::string, std::string> { return std::string("fast"); }));
    return t;
  }

  // Sends one bridge message; the call must end with exactly one answer.
  std::shared_ptr<RecordingResolver> call(const std::string& message) {
    auto resolver = std::make_shared<RecordingResolver>();
    // Noted before the message is sent, so TearDown checks this call even when the test stops
    // early on a failed assertion.
    calls_.emplace_back(message, resolver);
    dispatcher_->dispatch_message(message, resolver);
    return resolver;
  }

  static std::string message(std::string_view cmd, const Json& args) {
    // The order of the two keys is left to Json here. Tests that depend on "cmd" opening the text
    // use page_message or write the message out literally.
    return Json{{"cmd", std::string(cmd)}, {"args", args}}.dump();
  }

  // The text as the page's client writes it: "cmd" first.
  static std::string page_message(std::string_view cmd, const Json& args) {
    // Joined by hand to fix the opening that dispatch_message_in_task looks for: no spaces, and a
    // comma right after the name. For "async_echo" with no arguments this gives
    // {"cmd":"async_echo","args":{}}.
    return R"({"cmd":)" + Json(std::string(cmd)).dump() + R"(,"args":)" + args.dump() + "}";
  }

  // Lets every queued and running body finish and joins the workers.
  void drain() {
    // The dispatcher goes first because it refers to the pool. Queued tasks that read their own
    // message hold a share of the command table, so it outlives the dispatcher for as long as they
    // need it.
    dispatcher_.reset();
    pool_.reset();
  }

  // Atomic because synchronous bodies raise it on the test's thread and asynchronous ones on
  // workers.
  std::atomic<int> body_calls_{0};
  std::thread::id body_thread_;
  // Must match the number of "gather" calls made by the test: with fewer calls no body would get
  // through before the deadline.
  Gate gather_{10};
  Gate slow_gate_{2};
  std::vector<std::pair<std::string, std::shared_ptr<RecordingResolver>>> calls_;
  // Declared after the counters, gates and calls, so it is destroyed before them, and before the
  // dispatcher, which is destroyed ahead of it because it refers to the pool.
  std::unique_ptr<WorkerPool> pool_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

void expect_answer(RecordingResolver& resolver, bool resolved, const std::string& text, const std::string& context) {
  auto answer = resolver.wait();
  // Keeps the lines below from reading an empty optional. A failure here leaves only this helper;
  // the calling test carries on.
  ASSERT_TRUE(answer) << "no answer to " << context;
  EXPECT_EQ(answer->resolved, resolved) << context << ": " << answer->text;
  EXPECT_EQ(answer->text, text) << context;
}

TEST_F(DispatcherTest, UnknownNamesAreLeftToTheCallerAndRejectedByMessage) {
  // Lookup is by exact name: another case, a space at either end or a trailing newline makes a
  // different command, and the empty name is simply unknown.
  for (std::string name : {"nope", "Echo", "ECHO", "echo ", " echo", "echo\n", ""}) {
    // Kept out of calls_ on purpose, since TearDown would demand an answer from it. The dispatcher
    // looks the name up before it wraps the resolver; wrapped earlier, the resolver would be
    // rejected when the wrapper was dropped.
    auto direct = std::make_shared<RecordingResolver>();
    EXPECT_FALSE(dispatcher_->dispatch(name, Json{{"text", "x"}}, direct)) << name;
    EXPECT_EQ(direct->count(), 0u) << "dispatch answered an unknown name: " << name;

    auto resolver = call(message(name, {{"text", "x"}}));
    EXPECT_EQ(resolver->count(), 1u) << name;
    expect_answer(*resolver, false, "Command " + name + " not found", name);
  }
  EXPECT_EQ(body_calls_, 0);
}

TEST_F(DispatcherTest, DecodingFailuresRejectBeforeAnyBodyRuns) {
  const std::string config = R"({"host":"imap.example.com","port":993,"security":"implicitTls"})";
  auto scan = [](const std::string& args) { return R"({"cmd":"scan_mailbox","args":)" + args + "}"; };
  struct Case {
    std::string message;
    std::string expected;
  };
  // Some cases sit on a limit: 4294967296 is one more than a u32 holds, and 70000 is above the u16
  // maximum of 65535. For repeated keys, the argument leading to the repeat is named: `host` twice
  // inside the configuration blames `configuration`, while `accountKey` twice directly under
  // "args" blames itself. An unknown command wins over a repeat, so "nope" gives the not-found
  // text.
  const std::vector<Case> cases = {
      {scan(R"({"configuration":)" + config + "}"),
       "invalid args `accountKey` for command `scan_mailbox`: command scan_mailbox missing required key accountKey"},
      {scan("{}"),  // both required keys absent: the first declared is reported
       "invalid args `accountKey` for command `scan_mailbox`: command scan_mailbox missing required key accountKey"},
      {scan(R"({"accountKey":"a@example.com"})"),
       "invalid args `configuration` for command `scan_mailbox`: command scan_mailbox missing required key "
       "configuration"},
      {scan(R"({"accountKey":7,"configuration":)" + config + "}"),
       "invalid args `accountKey` for command `scan_mailbox`: invalid type: integer `7`, expected a string"},
      {scan(R"({"accountKey":null,"configuration":)" + config + "}"),
       "invalid args `accountKey` for command `scan_mailbox`: invalid type: null, expected a string"},
      {scan(R"({"accountKey":"a","configuration":)" + config + R"(,"maxMessages":-1})"),
       "invalid args `maxMessages` for command `scan_mailbox`: invalid value: integer `-1`, expected u32"},
      {scan(R"({"accountKey":"a","configuration":)" + config + R"(,"maxMessages":1.5})"),
       "invalid args `maxMessages` for command `scan_mailbox`: invalid type: floating point `1.5`, expected u32"},
      {scan(R"({"accountKey":"a","configuration":)" + config + R"(,"maxMessages":4294967296})"),
       "invalid args `maxMessages` for command `scan_mailbox`: invalid value: integer `4294967296`, expected u32"},
      {scan(R"({"accountKey":"a","configuration":)" + config + R"(,"maxMessages":"5"})"),
       "invalid args `maxMessages` for command `scan_mailbox`: invalid type: string \"5\", expected u32"},
      {scan(R"({"accountKey":"a","configuration":{"host":"h","port":993,"security":"startTls"}})"),
       "invalid args `configuration` for command `scan_mailbox`: unknown variant `startTls`, expected `implicitTls`"},
      {scan(R"({"accountKey":"a","configuration":{"host":"h","port":993,"security":"ImplicitTls"}})"),
       "invalid args `configuration` for command `scan_mailbox`: unknown variant `ImplicitTls`, expected "
       "`implicitTls`"},
      {scan(R"({"accountKey":"a","configuration":{"port":993,"security":"implicitTls"}})"),
       "invalid args `configuration` for command `scan_mailbox`: missing field `host`"},
      {scan(R"({"accountKey":"a","configuration":{"host":"h","port":70000,"security":"implicitTls"}})"),
       "invalid args `configuration` for command `scan_mailbox`: invalid value: integer `70000`, expected u16"},
      {scan(R"({"accountKey":"a","configuration":[1]})"),
       "invalid args `configuration` for command `scan_mailbox`: invalid type: sequence, expected struct "
       "ImapConfiguration"},
      {scan(R"({"accountKey":"a","configuration":{"host":"h","host":"i","port":993,"security":"implicitTls"}})"),
       "invalid args `configuration` for command `scan_mailbox`: duplicate field `host`"},
      {scan(R"({"accountKey":"a","accountKey":"b","configuration":)" + config + "}"),
       "invalid args `accountKey` for command `scan_mailbox`: duplicate field `accountKey`"},
      {R"({"cmd":"nope","args":{"a":{"b":1,"b":2}}})", "Command nope not found"},
      {R"({"cmd":"echo","args":{"text":5}})", "invalid args `text` for command `echo`: invalid type: integer `5`, expected a string"},
      {R"({"cmd":"async_throw","args":{"unknown":"yes"}})",
       "invalid args `unknown` for command `async_throw`: invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    auto resolver = call(c.message);
    // Answered before dispatch returned: no task was started for an asynchronous command.
    EXPECT_EQ(resolver->count(), 1u) << c.message;
    expect_answer(*resolver, false, c.expected, c.message);
  }
  // The workers are finished before the counter is read, so a body started by mistake would have
  // been counted by then.
  drain();
  EXPECT_EQ(body_calls_, 0);
}

TEST_F(DispatcherTest, MalformedMessagesGetAClearRejection) {
  struct Case {
    std::string message;
    std::string expected_start;  // the whole text unless `detail` is set
    std::string detail;          // a part of the parser's own description
  };
  // The cases follow the checks in order: text that does not parse, a repeated `cmd`, a message
  // that is not an object, a `cmd` that is missing or not a string, and `args` of the wrong kind.
  // The last group is found only after the command is known, so its text names the command and
  // lacks the "Invalid command message" opening.
  const std::vector<Case> cases = {
      {"not json", "Invalid command message: ", "syntax error"},
      {"", "Invalid command message: ", "syntax error"},
      {R"({"cmd":"echo","args":{"text":"x"}} trailing)", "Invalid command message: ", "expected end of input"},
      {"{\"cmd\":\"echo\",\"args\":{\"text\":\"\xff\xfe\"}}", "Invalid command message: ", "ill-formed UTF-8"},
      {"{\"cmd\":\"echo\",\"args\":{\"text\":\"\xc3\"}}", "Invalid command message: ", "ill-formed UTF-8"},
      {R"({"cmd":"echo","args":{"text":"\ud800"}})", "Invalid command message: ", "surrogate"},
      {R"({"cmd":"echo","args":{"text":"\udc00x"}})", "Invalid command message: ", "surrogate"},
      {R"({"cmd":"echo","cmd":"fail_sync","args":{"text":"x"}})", "Invalid command message: duplicate field `cmd`", ""},
      {R"(["echo",{"text":"x"}])", "Invalid command message: expected an object {cmd, args}, got sequence", ""},
      {R"("echo")", "Invalid command message: expected an object {cmd, args}, got string \"echo\"", ""},
      {R"({"args":{"text":"x"}})", "Invalid command message: `cmd` must be the command name as a string.", ""},
      {R"({"cmd":5,"args":{"text":"x"}})", "Invalid command message: `cmd` must be the command name as a string.", ""},
      {R"({"cmd":null})", "Invalid command message: `cmd` must be the command name as a string.", ""},
      {R"({"cmd":"echo","args":["x"]})",
       "invalid args for command `echo`: the arguments must be a JSON object, not sequence", ""},
      {R"({"cmd":"echo","args":7})", "invalid args for command `echo`: the arguments must be a JSON object, not integer `7`",
       ""},
      {R"({"cmd":"async_echo","args":"text"})",
       "invalid args for command `async_echo`: the arguments must be a JSON object, not string \"text\"", ""},
  };
  for (const auto& c : cases) {
    auto resolver = call(c.message);
    EXPECT_EQ(resolver->count(), 1u) << c.message;
    auto answer = resolver->wait();
    ASSERT_TRUE(answer) << c.message;
    EXPECT_FALSE(answer->resolved) << c.message;
    if (c.detail.empty()) {
      EXPECT_EQ(answer->text, c.expected_start) << c.message;
    } else {
      EXPECT_TRUE(answer->text.starts_with(c.expected_start)) << answer->text;
      EXPECT_NE(answer->text.find(c.detail), std::string::npos) << answer->text;
      // The JSON library starts its own exception texts with this tag, which must not reach the
      // page.
      EXPECT_EQ(answer->text.find("json.exception"), std::string::npos) << answer->text;
    }
    // The text goes back to the page as a string: it must be valid UTF-8 whatever came in.
    EXPECT_NO_THROW(Json(answer->text).dump()) << c.message;
  }
  drain();
  EXPECT_EQ(body_calls_, 0);
}

TEST_F(DispatcherTest, SyncBodiesAnswerOnTheCallingThread) {
  struct Case {
    std::string message;
    bool resolved;
    std::string text;
  };
  // A null or absent "args" counts as an empty object, and undeclared keys such as "unused" are
  // ignored. An exception from a synchronous body is answered with its bare text, without the "
  // task failed: " that asynchronous commands add.
  const std::vector<Case> cases = {
      {message("echo", {{"text", "Grüße \"x\""}}), true,
       R"({"success":true,"message":"Grüße \"x\"","serverResponse":null})"},
      {message("echo", {{"text", "hi"}, {"unused", Json::array({1, 2})}}), true,
       R"({"success":true,"message":"hi","serverResponse":null})"},
      {message("fail_sync", nullptr), false, "Could not read the SMTP password from secure storage: no such item"},
      {message("fail_sync", Json::object()), false,
       "Could not read the SMTP password from secure storage: no such item"},
      {R"({"cmd":"nothing"})", true, "null"},
      {message("no_attachments", Json::object()), true, "[]"},
      {message("throw_sync", Json::object()), false, "bad state"},
  };
  for (const auto& c : cases) {
    auto resolver = call(c.message);
    // Checked without waiting: a synchronous body has to have answered by the time the call
    // returns.
    ASSERT_EQ(resolver->count(), 1u) << c.message;
    expect_answer(*resolver, c.resolved, c.text, c.message);
    EXPECT_EQ(resolver->wait()->thread, std::this_thread::get_id()) << c.message;
  }
  // Holds because each case here reaches its body exactly once, including the ones that fail or
  // throw.
  EXPECT_EQ(body_calls_, static_cast<int>(cases.size()));
}

TEST_F(DispatcherTest, OptionalArgumentsAndExtraFields) {
  // The record has no `tlsHint` field; it is there to show that unknown fields inside a record are
  // ignored, just like the extra top-level argument below.
  const Json config = {{"host", "imap.example.com"}, {"port", 993}, {"security", "implicitTls"}, {"tlsHint", true}};
  struct Case {
    Json args;
    std::string expected;
  };
  // Missing and null both decode as no value, while 0 must stay a real 0. 4294967295 is the
  // largest u32 and passes; the next integer is refused in the decoding test above.
  const std::vector<Case> cases = {
      {{{"accountKey", "a@example.com"}, {"configuration", config}},
       R"({"accountKey":"a@example.com","host":"imap.example.com","port":993,"maxMessages":null})"},
      {{{"accountKey", "a@example.com"}, {"configuration", config}, {"maxMessages", nullptr}},
       R"({"accountKey":"a@example.com","host":"imap.example.com","port":993,"maxMessages":null})"},
      {{{"accountKey", "a@example.com"}, {"configuration", config}, {"maxMessages", 4294967295u}, {"extra", 1}},
       R"({"accountKey":"a@example.com","host":"imap.example.com","port":993,"maxMessages":4294967295})"},
      {{{"accountKey", "a@example.com"}, {"configuration", config}, {"maxMessages", 0}},
       R"({"accountKey":"a@example.com","host":"imap.example.com","port":993,"maxMessages":0})"},
  };
  for (const auto& c : cases) {
    auto resolver = call(message("scan_mailbox", c.args));
    expect_answer(*resolver, true, c.expected, c.args.dump());
  }
}

TEST_F(DispatcherTest, AsyncBodiesRunOnAWorkerAndFailuresKeepTheirText) {
  auto ok = call(message("async_echo", {{"text", "hello"}}));
  expect_answer(*ok, true, R"({"success":true,"message":"hello","serverResponse":"250 OK"})", "async_echo");
  // A default id stands for no thread and would also differ from this thread's, so this check is
  // what gives the next one its meaning.
  EXPECT_NE(body_thread_, std::thread::id{});
  EXPECT_NE(body_thread_, std::this_thread::get_id());

  struct Case {
    std::string message;
    std::string expected;
  };
  // An error that a body returns reaches the caller unchanged; only a thrown one gets the
  // command's task name in front, as in "Exploding task failed: disk on fire".
  const std::vector<Case> cases = {
      {message("async_fail", Json::object()), "Could not connect to the SMTP server: connection refused"},
      {message("async_throw", {{"unknown", false}}), "Exploding task failed: disk on fire"},
      {message("async_throw", {{"unknown", true}}), "Exploding task failed: the task ended with an unknown error"},
  };
  for (const auto& c : cases) expect_answer(*call(c.message), false, c.expected, c.message);

  // The failed tasks left the other commands working.
  expect_answer(*call(message("async_echo", {{"text", "again"}})), true,
                R"({"success":true,"message":"again","serverResponse":"250 OK"})", "async_echo after failures");
  expect_answer(*call(message("echo", {{"text", "sync"}})), true,
                R"({"success":true,"message":"sync","serverResponse":null})", "echo after failures");
}

TEST_F(DispatcherTest, TenConcurrentCallsEachGetTheirOwnAnswer) {
  std::vector<std::shared_ptr<RecordingResolver>> resolvers;
  // All ten are sent before the first wait. Waiting inside this loop would stall, because no
  // "gather" body can finish until the other nine have started.
  for (int n = 0; n < 10; ++n) resolvers.push_back(call(message("gather", {{"n", n}})));
  for (int n = 0; n < 10; ++n)
    expect_answer(*resolvers[n], true, R"({"n":)" + std::to_string(n) + "}", "gather " + std::to_string(n));
  // The destructor drains the pool and checks that no call was answered twice.
}

TEST_F(DispatcherTest, AnswersMayArriveOutOfOrder) {
  auto slow = call(message("slow", Json::object()));
  auto fast = call(message("fast", Json::object()));
  expect_answer(*fast, true, R"("fast")", "fast");
  // Cannot depend on timing: whether or not the slow body has started, its gate has at most one of
  // two arrivals.
  EXPECT_EQ(slow->count(), 0u) << "the slow body was released by nobody";
  slow_gate_.open();
  expect_answer(*slow, true, R"("slow")", "slow");
}

TEST_F(DispatcherTest, AMessageReadInItsTaskGetsTheAnswerOfOneReadAtOnce) {
  const std::string config = R"({"host":"imap.example.com","port":993,"security":"implicitTls"})";
  const std::vector<std::string> messages = {
      page_message("async_echo", {{"text", "hello"}}),
      page_message("async_echo", {{"text", 5}}),
      page_message("async_echo", Json::object()),
      R"({"cmd":"async_echo","args":{"text":"a","text":"b"}})",
      R"({"cmd":"async_echo","args":"text"})",
      R"({"cmd":"async_echo","args":{"text":"x"}} trailing)",
      "{\"cmd\":\"async_echo\",\"args\":{\"text\":\"\xff\"}}",
      R"({"cmd":"async_echo","cmd":"echo","args":{"text":"x"}})",
      R"({"cmd":"async_echo","args":{"text":"x"},"cmd":"nope"})",
      R"({"cmd":"async_fail","args":{}})",
      page_message("async_throw", {{"unknown", false}}),
      R"({"cmd":"scan_mailbox","args":{"accountKey":"a","configuration":)" + config + R"(,"maxMessages":7}})",
      R"({"cmd":"scan_mailbox","args":{"accountKey":"a","configuration":{"host":"h","host":"i"}}})",
      R"({"cmd":"echo","args":{"text":"sync"}})",
      R"({"cmd":"echo","args":{"text":5}})",
      R"({"cmd":"nope","args":{}})",
      R"({"cmd":"as\u0079nc_echo","args":{"text":"escaped name"}})",
      R"({ "cmd": "async_echo", "args": {"text": "spaced"}})",
      "not json",
  };
  for (const auto& text : messages) {
    auto at_once = call(text);
    auto in_task = std::make_shared<RecordingResolver>();
    // Added by hand because call() sends through dispatch_message, and this one has to take the
    // other entry while still being counted in TearDown.
    calls_.emplace_back(text, in_task);
    dispatcher_->dispatch_message_in_task(text, in_task);
    auto expected = at_once->wait();
    auto answer = in_task->wait();
    ASSERT_TRUE(expected && answer) << text;
    EXPECT_EQ(answer->resolved, expected->resolved) << text;
    EXPECT_EQ(answer->text, expected->text) << text;
  }
}

TEST_F(DispatcherTest, OnlyMessagesNamingAnAsynchronousCommandUpFrontAreReadInATask) {
  // Read in a task: the calling thread is free at once, even for a message that is then refused.
  for (std::string text : {page_message("async_echo", {{"text", 5}}), std::string(R"({"cmd":"async_echo","args":7})")}) {
    auto resolver = std::make_shared<RecordingResolver>();
    calls_.emplace_back(text, resolver);
    dispatcher_->dispatch_message_in_task(text, resolver);
    auto answer = resolver->wait();
    ASSERT_TRUE(answer) << text;
    EXPECT_FALSE(answer->resolved) << text;
    // The argument is refused on the worker as well, since decoding happens inside the task and
    // not before it.
    EXPECT_NE(answer->thread, std::this_thread::get_id()) << text;
  }
  // Anything else is read, and refused or run (a synchronous body), before the call returns.
  for (std::string text : {page_message("echo", {{"text", "now"}}), page_message("async_echo", {{"text", 5}}).insert(1, " "),
                           std::string(R"({"cmd":"nope","args":{}})"), std::string(R"({"cmd":"async_echo"})")}) {
    auto resolver = std::make_shared<RecordingResolver>();
    calls_.emplace_back(text, resolver);
    dispatcher_->dispatch_message_in_task(text, resolver);
    // These messages miss the quick check in different ways: a synchronous command, a space after
    // the brace, an unknown name, and a name followed by "}" where a comma is needed. The two that
    // name async_echo also have bad arguments, so they are refused right here; with good ones the
    // body would still answer from a worker.
    ASSERT_EQ(resolver->count(), 1u) << text;
    EXPECT_EQ(resolver->wait()->thread, std::this_thread::get_id()) << text;
  }
}

}  // namespace
}  // namespace velmora::commands
