#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/shell_operations.h"

namespace velmora::platform {
namespace {

struct Recorder {
  std::vector<std::string> opened;
  std::vector<int> exits;
  int relaunches = 0;
};

ShellOperations make_shell(Recorder& recorder) {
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
  for (auto url : {"file:///etc/passwd", "javascript:alert(1)", "velmora://app/index.html", "/etc/passwd", "",
                   "smb://host/share"}) {
    auto result = shell.run("open_url", {{"url", url}});
    ASSERT_FALSE(result) << url;
    EXPECT_NE(result.error().find("not allowed"), std::string::npos) << result.error();
  }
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

TEST(ShellOperations, RefusesMalformedMessages) {
  Recorder recorder;
  auto shell = make_shell(recorder);
  for (auto message : {"", "[]", "{\"op\":5}", "{}", "{\"op\":\"nope\"}", "{\"op\":\"open_url\",\"args\":[1]}",
                       "{\"op\":\"open_url\",\"args\":{}}", "{\"op\":\"exit\",\"args\":{\"code\":\"x\"}}"}) {
    auto result = shell.run_message(message);
    EXPECT_FALSE(result) << message;
  }
  EXPECT_TRUE(recorder.exits.empty());
}

}  // namespace
}  // namespace velmora::platform
