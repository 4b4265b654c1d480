/*
 * Drives ShellOperations with hooks that write down their calls in a Recorder instead of touching
 * the system. Some tests call run directly and others go through run_message, so both the
 * operations and the message parsing are covered. The disk space test is the exception: it wires
 * the real hook and reads a real folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/shell_operations.h"

namespace velmora::platform {
namespace {

// The hooks made by make_shell keep a reference to this object, so it has to be declared before
// the shell and outlive it.
struct Recorder {
  std::vector<std::string> opened;
  std::vector<int> exits;
  int relaunches = 0;
};

ShellOperations make_shell(Recorder& recorder) {
  // The three hooks are given by position in ShellHooks; the updater and data folder hooks after
  // them stay unset.
  return ShellOperations("0.1.4", {"mailto", "tel", "http", "https"},
                         ShellHooks{[&](const std::string& url) -> std::expected<void, std::string> {
                                      recorder.opened.push_back(url);
                                      return {};
                                    },
                                    [&](int code) { recorder.exits.push_back(code); },
                                    [&] { ++recorder.relaunches; }});
}

TEST(ShellOperations, ReportsVersionAndPlatform) {
  Recorder recorder;
  auto shell = make_shell(recorder);
  // dump() gives JSON text, so the expected version includes its quotes.
  EXPECT_EQ(shell.run_message(R"({"op":"app_version"})")->dump(), R"("0.1.4")");
  auto info = shell.run_message(R"({"op":"platform_info","args":{}})");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["os"], "linux");
  EXPECT_FALSE((*info)["arch"].get<std::string>().empty());
}

TEST(ShellOperations, OpensOnlyAllowedSchemes) {
  Recorder recorder;
  auto shell = make_shell(recorder);
  for (auto url : {"mailto:help@velmora.app", "tel:+4912345", "https://velmora.app/docs", "HTTP://example.test/"})
    EXPECT_TRUE(shell.run("open_url", {{"url", url}})) << url;
  // "/etc/passwd" and "" have no scheme at all, yet must be refused with the same wording as a
  // scheme that is not listed.
  for (auto url : {"file:///etc/passwd", "javascript:alert(1)", "velmora://app/index.html", "/etc/passwd", "",
                   "smb://host/share"}) {
    auto result = shell.run("open_url", {{"url", url}});
    ASSERT_FALSE(result) << url;
    EXPECT_NE(result.error().find("not allowed"), std::string::npos) << result.error();
  }
  // The four accepted URLs reached the hook and the six refused ones did not.
  EXPECT_EQ(recorder.opened.size(), 4u);
}

TEST(ShellOperations, ExitAndRelaunchReachTheirHooks) {
  Recorder recorder;
  auto shell = make_shell(recorder);
  EXPECT_TRUE(shell.run_message(R"({"op":"exit","args":{"code":3}})"));
  EXPECT_TRUE(shell.run_message(R"({"op":"relaunch"})"));
  EXPECT_EQ(recorder.exits, std::vector<int>{3});
  EXPECT_EQ(recorder.relaunches, 1);
}

TEST(ShellOperations, TellsWhereTheDataIsKeptAndTheRoomLeftThere) {
  Recorder recorder;
  auto shell = make_shell(recorder);
  auto refused = shell.run_message(R"({"op":"data_folder_space"})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The data folder is not known to this shell.");

  const std::string folder = ::testing::TempDir();
  ShellHooks hooks;
  hooks.data_folder_space = data_folder_space_operation(folder);
  // The constructor takes the hooks by value, so changing hooks further down does not affect
  // with_folder.
  ShellOperations with_folder("0.1.4", {}, hooks);
  auto answer = with_folder.run_message(R"({"op":"data_folder_space","args":{}})");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["path"], folder);
  EXPECT_GT((*answer)["totalBytes"].get<std::uint64_t>(), 0u);
  EXPECT_LE((*answer)["availableBytes"].get<std::uint64_t>(), (*answer)["totalBytes"].get<std::uint64_t>());

  hooks.data_folder_space = data_folder_space_operation("/nonexistent/velmora");
  // nullptr becomes a JSON null, the form run accepts as no arguments.
  auto missing = ShellOperations("0.1.4", {}, hooks).run("data_folder_space", nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Velmora could not look at the disk of /nonexistent/velmora: No such file or directory");
}

TEST(ShellOperations, RefusesMalformedMessages) {
  Recorder recorder;
  auto shell = make_shell(recorder);
  // The messages fail at different stages: "" in the parser, "[]", a numeric op and "{}" in the
  // shape check, "nope" after all names were compared, and the last three in the argument checks.
  for (auto message : {"", "[]", "{\"op\":5}", "{}", "{\"op\":\"nope\"}", "{\"op\":\"open_url\",\"args\":[1]}",
                       "{\"op\":\"open_url\",\"args\":{}}", "{\"op\":\"exit\",\"args\":{\"code\":\"x\"}}"}) {
    auto result = shell.run_message(message);
    EXPECT_FALSE(result) << message;
  }
  // The code is checked before exit_app is called, so the bad "x" must not end the application
  // with some default code.
  EXPECT_TRUE(recorder.exits.empty());
}

}  // namespace
}  // namespace velmora::platform
