/*
 * Runs the file commands as the page would, by name and with JSON arguments, and checks the exact
 * text of each answer. A fixture builds a dispatcher over a fresh command table, with scripted
 * dialogs and a private temporary directory. Its call() dispatches a command and returns what a
 * capturing resolver received, which works because these commands answer before dispatch()
 * returns. A derived fixture swaps in a table with the accepted-send commands, and the last test
 * registers the file commands without dialogs.
 */
#include "core/files/file_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/files/scripted_file_dialogs.h"
#include "core/files/temp_directory.h"

namespace velmora::files {
namespace {

using commands::Json;

// `text` holds the result's JSON when `resolved` is true, and the plain error message otherwise.
struct Answer {
  bool resolved = false;
  std::string text;
};

// Writes the answer into an optional owned by the caller, which must outlive the resolver because
// only a reference is kept. If a command answered twice, the second answer would replace the
// first.
class CapturingResolver final : public commands::Resolver {
 public:
  explicit CapturingResolver(std::optional<Answer>& answer) : answer_(answer) {}
  void resolve(std::string result_json) override { answer_ = Answer{true, std::move(result_json)}; }
  void reject(std::string message) override { answer_ = Answer{false, std::move(message)}; }

 private:
  std::optional<Answer>& answer_;
};

// Runs the file commands through the dispatcher, with TMPDIR pointing at a private directory.
class FileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Remembers the old value so that TearDown can put it back. getenv() returns null for an unset
    // variable, and the optional then stays empty, which differs from a variable set to an empty
    // string.
    if (const char* value = std::getenv("TMPDIR")) saved_tmpdir_ = value;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    commands::CommandTable table;
    register_file_commands(table, dialogs);
    // The table is moved into the dispatcher, so tests reach it afterwards through
    // dispatcher->table().
    dispatcher = std::make_unique<commands::Dispatcher>(std::move(table), pool);
  }
  // The environment belongs to the whole process, so leaving the change in place would point later
  // tests at a directory of this one.
  void TearDown() override {
    if (saved_tmpdir_)
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  // `answer` is a local variable that the resolver refers to, so this helper suits synchronous
  // commands only: one that answered later would write to a variable that is gone.
  Answer call(const std::string& name, const Json& args) {
    std::optional<Answer> answer;
    EXPECT_TRUE(dispatcher->dispatch(name, args, std::make_shared<CapturingResolver>(answer)));
    EXPECT_TRUE(answer.has_value()) << "a synchronous command answers at once";
    // Reading an empty optional would be undefined, so a missing answer becomes a rejection and
    // the test can go on to report it.
    return answer.value_or(Answer{false, "no answer"});
  }

  // Members are destroyed in reverse order: the dispatcher goes before the pool it was built with,
  // and the temporary directory goes after both.
  TempDirectory tmp;
  std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
  commands::WorkerPool pool{2};
  std::unique_ptr<commands::Dispatcher> dispatcher;
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(FileCommandsTest, FourSynchronousCommandsAreRegistered) {
  const auto& table = dispatcher->table();
  // The expected order is alphabetical and not the order of registration, in which writing comes
  // before removing.
  EXPECT_EQ(table.names(), (std::vector<std::string>{"pick_email_attachments", "remove_generated_pdf_attachment",
                                                     "save_analytics_csv", "write_generated_pdf_attachment"}));
  for (const auto& name : table.names()) EXPECT_EQ(table.find(name)->mode, commands::Mode::sync) << name;
}

TEST_F(FileCommandsTest, PickAnswersWithAListOfRecords) {
  // No answer has been scripted yet, so the pick yields no files, and the page gets an empty array
  // instead of null.
  EXPECT_EQ(call("pick_email_attachments", Json::object()).text, "[]");

  const auto path = tmp / "Deck.PPTX";
  make_sized_file(path, 2048);
  dialogs->pick_answer = std::vector<std::string>{path.native()};
  // The command takes no arguments, so null is accepted in place of an object.
  const auto answer = call("pick_email_attachments", nullptr);
  ASSERT_TRUE(answer.resolved) << answer.text;
  const auto records = Json::parse(answer.text);
  ASSERT_EQ(records.size(), 1u);
  const auto& id = records[0]["id"].get_ref<const std::string&>();
  // The id is new on each pick, so it is read from the answer and put into the expected text.
  // Comparing the text instead of the parsed value also checks the key order.
  EXPECT_EQ(answer.text, R"([{"id":")" + id + R"(","name":"Deck.PPTX","path":")" + path.native() +
                             R"(","size":2048,"contentType":)"
                             R"("application/vnd.openxmlformats-officedocument.presentationml.presentation"}])");

  // This path was never created, so stat() fails and the error text reaches the page as a
  // rejection.
  dialogs->pick_answer = std::vector<std::string>{(tmp / "gone.pdf").native()};
  const auto failed = call("pick_email_attachments", Json::object());
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(failed.text, "Could not inspect selected attachment: No such file or directory");
}

TEST_F(FileCommandsTest, WriteAcceptsTheObjectAndTheTwoElementArrayThenRemoveAnswersNull) {
  // Parsed from text, as the bridge delivers them.
  const Json as_object = Json::parse(R"({"input":{"fileName":"Offer: 2025/Q1","bytes":[37,80,68,70],"extra":true}})");
  // The input may also come as an array, with the file name first and the bytes second. In the
  // object form above, the unknown key `extra` is ignored.
  const Json as_array = Json::parse(R"({"input":["Quote.pdf",[37,80,68,70,45]]})");
  std::vector<std::string> paths;
  for (const auto& args : {as_object, as_array}) {
    const auto answer = call("write_generated_pdf_attachment", args);
    ASSERT_TRUE(answer.resolved) << answer.text;
    const auto record = Json::parse(answer.text);
    const auto& id = record["id"].get_ref<const std::string&>();
    const auto& name = record["name"].get_ref<const std::string&>();
    // The file lies in a folder below TMPDIR and has the id in front of its name, so two
    // attachments with the same name do not collide.
    const auto path = (tmp / "velmora-generated-attachments" / (id + "-" + name)).native();
    EXPECT_EQ(answer.text, R"({"id":")" + id + R"(","name":")" + name + R"(","path":")" + path + R"(","size":)" +
                               std::to_string(record["size"].get<int>()) + R"(,"contentType":"application/pdf"})");
    // The numbers 37, 80, 68, 70 are the characters "%PDF", so this shows that the JSON numbers
    // were written as raw bytes.
    EXPECT_EQ(read_file(path).substr(0, 4), "%PDF");
    paths.push_back(path);
  }
  // The colon and the slash of "Offer: 2025/Q1" each became an underscore, and ".pdf" was added. A
  // slash left in place would have named a subfolder.
  EXPECT_NE(paths[0].find("-Offer_ 2025_Q1.pdf"), std::string::npos);

  for (const auto& path : paths) {
    const auto removed = call("remove_generated_pdf_attachment", {{"path", path}});
    EXPECT_TRUE(removed.resolved) << removed.text;
    EXPECT_EQ(removed.text, "null");
  }
  // Removing is not idempotent: a second call for the same path is an error, not a silent success.
  const auto again = call("remove_generated_pdf_attachment", {{"path", paths[0]}});
  EXPECT_FALSE(again.resolved);
  EXPECT_EQ(again.text, "Could not inspect generated PDF attachment: No such file or directory");

  // The command refuses a path outside its own folder, so the page cannot use it to delete other
  // files.
  const auto outside = call("remove_generated_pdf_attachment", {{"path", "/etc/hostname"}});
  EXPECT_EQ(outside.text, "Refusing to remove a file outside the Velmora generated attachment directory.");
}

TEST_F(FileCommandsTest, MalformedArgumentsAreRejectedBeforeAnyBodyRuns) {
  struct Case {
    const char* command;
    const char* args;
    std::string error;
  };
  // The start shared by the errors about `input`; the cases add the reason.
  const std::string write = "invalid args `input` for command `write_generated_pdf_attachment`: ";
  // Each case breaks one rule: a missing key or field, a wrong type, an array that is too short or
  // too long, or a number that does not fit a byte. 256 and -1 lie just outside the range 0 to
  // 255, and 1.5 is refused, not rounded. A string of Base64 text is not accepted in place of the
  // byte list.
  const std::vector<Case> cases = {
      {"write_generated_pdf_attachment", "{}",
       write + "command write_generated_pdf_attachment missing required key input"},
      {"write_generated_pdf_attachment", R"({"input":{"bytes":[1]}})", write + "missing field `fileName`"},
      {"write_generated_pdf_attachment", R"({"input":{"fileName":"a"}})", write + "missing field `bytes`"},
      {"write_generated_pdf_attachment", R"({"input":{"fileName":"a","bytes":[1,256]}})",
       write + "invalid value: integer `256`, expected u8"},
      {"write_generated_pdf_attachment", R"({"input":{"fileName":"a","bytes":[1,-1]}})",
       write + "invalid value: integer `-1`, expected u8"},
      {"write_generated_pdf_attachment", R"({"input":{"fileName":"a","bytes":[1.5]}})",
       write + "invalid type: floating point `1.5`, expected u8"},
      {"write_generated_pdf_attachment", R"({"input":{"fileName":"a","bytes":"JVBERg=="}})",
       write + "invalid type: string \"JVBERg==\", expected a sequence"},
      {"write_generated_pdf_attachment", R"({"input":{"fileName":7,"bytes":[1]}})",
       write + "invalid type: integer `7`, expected a string"},
      {"write_generated_pdf_attachment", R"({"input":["a.pdf"]})",
       write + "invalid length 1, expected struct GeneratedPdfAttachmentInput with 2 elements"},
      {"write_generated_pdf_attachment", R"({"input":["a.pdf",[1],3]})",
       write + "invalid length 3, expected fewer elements in array"},
      {"write_generated_pdf_attachment", R"({"input":"a.pdf"})",
       write + "invalid type: string \"a.pdf\", expected struct GeneratedPdfAttachmentInput"},
      {"remove_generated_pdf_attachment", "{}",
       "invalid args `path` for command `remove_generated_pdf_attachment`: "
       "command remove_generated_pdf_attachment missing required key path"},
      {"save_analytics_csv", R"({"content":"x"})",
       "invalid args `suggestedFileName` for command `save_analytics_csv`: "
       "command save_analytics_csv missing required key suggestedFileName"},
      {"save_analytics_csv", R"({"content":1,"suggestedFileName":"x"})",
       "invalid args `content` for command `save_analytics_csv`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.command, Json::parse(c.args));
    EXPECT_FALSE(answer.resolved) << c.args;
    EXPECT_EQ(answer.text, c.error);
  }
  // No save dialog was opened and no attachment folder was created, which is how the test sees
  // that the bodies did not run.
  EXPECT_TRUE(dialogs->save_requests.empty());
  EXPECT_FALSE(std::filesystem::exists(tmp / "velmora-generated-attachments"));
}

TEST_F(FileCommandsTest, SaveAnswersWithThePathOrNull) {
  const Json args = {{"content", "\xEF\xBB\xBF\"a\""}, {"suggestedFileName", "velmora analytics"}};
  // Without a scripted answer the save counts as cancelled. The dialog was still asked, so its
  // request can be checked below: the space in the proposed name became an underscore and ".csv"
  // was added.
  EXPECT_EQ(call("save_analytics_csv", args).text, "null");
  EXPECT_EQ(dialogs->save_requests.back().proposed_name, "velmora_analytics.csv");

  const auto target = tmp / "out.csv";
  dialogs->save_answer = target.native();
  const auto saved = call("save_analytics_csv", args);
  ASSERT_TRUE(saved.resolved) << saved.text;
  // The answer is a JSON string, so the expected path is quoted and escaped by the same library.
  EXPECT_EQ(saved.text, Json(target.native()).dump());
  // The first three bytes are the UTF-8 byte order mark. They must reach the file unchanged, along
  // with the quotes.
  EXPECT_EQ(read_file(target), "\xEF\xBB\xBF\"a\"");

  // The parent folder does not exist, so the write fails after the dialog was answered, and the
  // command rejects instead of answering null.
  dialogs->save_answer = (tmp / "no-such-folder" / "out.csv").native();
  const auto failed = call("save_analytics_csv", args);
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(failed.text, "Could not save the analytics report: No such file or directory");
}

// The notes of accepted campaign sends, through the same dispatcher.
class AcceptedSendCommandsTest : public FileCommandsTest {
 protected:
  // The base SetUp must run first, because it saves TMPDIR for the inherited TearDown. Its
  // dispatcher is then replaced, so the file commands are not available in these tests.
  void SetUp() override {
    FileCommandsTest::SetUp();
    commands::CommandTable table;
    register_accepted_send_commands(table, std::make_shared<const AcceptedSendsJournal>(tmp / "accepted-sends"));
    dispatcher = std::make_unique<commands::Dispatcher>(std::move(table), pool);
  }
};

TEST_F(AcceptedSendCommandsTest, RecordReadAndForgetThroughTheDispatcher) {
  const Json sent = {{"id", "d-1"}, {"status", "sent"}, {"senderEmail", "a@example.com"}, {"attempts", 1}};
  auto recorded = call("record_accepted_sends", {{"campaignId", "c"}, {"run", "r1"}, {"segment", 3}, {"records", {sent}}});
  EXPECT_TRUE(recorded.resolved) << recorded.text;
  auto read = call("read_accepted_sends", {{"campaignId", "c"}});
  ASSERT_TRUE(read.resolved) << read.text;
  // The record comes back with the same fields and values. Parsed values are compared, so the
  // order of the keys does not matter here.
  EXPECT_EQ(Json::parse(read.text), Json::array({sent}));

  // A string is not an array of records, so the call fails while its arguments are converted, and
  // the note already stored for segment 3 stays as it was.
  auto refused = call("record_accepted_sends", {{"campaignId", "c"}, {"run", "r1"}, {"segment", 3}, {"records", "x"}});
  EXPECT_FALSE(refused.resolved);
  // Forgetting through segment 2 leaves segment 3 in place, so one record is still read. The call
  // further down names just the campaign and clears the rest.
  auto forgotten = call("forget_accepted_sends", {{"campaignId", "c"}, {"run", "r1"}, {"throughSegment", 2}});
  EXPECT_TRUE(forgotten.resolved) << forgotten.text;
  EXPECT_EQ(Json::parse(call("read_accepted_sends", {{"campaignId", "c"}}).text).size(), 1u);
  EXPECT_TRUE(call("forget_accepted_sends", {{"campaignId", "c"}}).resolved);
  EXPECT_EQ(call("read_accepted_sends", {{"campaignId", "c"}}).text, "[]");
}

// Registering with a null pointer must succeed; the failure comes when a dialog command is called.
// Both calls have valid arguments, so the message comes from the command body and not from
// argument checking.
TEST(FileCommandsWithoutDialogsTest, TheDialogCommandsFailClearly) {
  commands::CommandTable table;
  register_file_commands(table, nullptr);
  commands::WorkerPool pool{1};
  commands::Dispatcher dispatcher(std::move(table), pool);
  for (const auto& [name, args] : {std::pair<std::string, Json>{"pick_email_attachments", Json::object()},
                                   {"save_analytics_csv", {{"content", "x"}, {"suggestedFileName", "x"}}}}) {
    // A fresh optional for each command, so an answer left from the first cannot pass for the
    // second's.
    std::optional<Answer> answer;
    dispatcher.dispatch(name, args, std::make_shared<CapturingResolver>(answer));
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->resolved);
    EXPECT_EQ(answer->text, "The native file dialog is not available.");
  }
}

}  // namespace
}  // namespace velmora::files
