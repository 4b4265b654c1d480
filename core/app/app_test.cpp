#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "core/app/app_config.h"
#include "core/app/lifecycle.h"

namespace velmora::app {
namespace {

TEST(AppContext, HoldsTheFixedIdentityAndWindow) {
  const auto context = create_app_context();
  EXPECT_EQ(context.product_name, "Velmora");
  EXPECT_EQ(context.version, "0.1.4");
  EXPECT_EQ(context.identifier, "com.velmora.desktop");
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.title, "Velmora");
  EXPECT_EQ(context.window.width, 1280);
  EXPECT_EQ(context.window.height, 800);
  EXPECT_EQ(context.window.min_width, 1000);
  EXPECT_EQ(context.window.min_height, 680);
  EXPECT_FALSE(context.window.fullscreen);
  EXPECT_EQ(context.opener_schemes, (std::vector<std::string>{"mailto", "tel", "http", "https"}));
}

TEST(AppContext, UpdateEndpointCarriesTheRunningVersionLast) {
  const auto context = create_app_context();
  ASSERT_EQ(context.updater.endpoints.size(), 1u);
  const auto url = update_endpoint_url(context.updater.endpoints[0], "linux", "x86_64", context.version);
  EXPECT_NE(url.find("/api/updater/stable/linux/x86_64/0.1.4"), std::string::npos) << url;
  EXPECT_EQ(url.substr(url.rfind('/') + 1), "0.1.4");
  EXPECT_EQ(context.updater.pubkey.size(), 152u);
}

TEST(Lifecycle, OnlyTheExactQuitIdQuitsAndOnlyOnce) {
  std::ostringstream out;
  std::vector<int> exits;
  auto exit_app = [&](int code) { exits.push_back(code); };

  for (auto id : {"Velmora-Controlled-Quit", "velmora-controlled-quit ", "about", ""})
    EXPECT_FALSE(handle_menu_event(id, out, exit_app)) << id;
  EXPECT_TRUE(exits.empty());
  EXPECT_FALSE(CONTROLLED_QUIT_IN_PROGRESS.load());

  EXPECT_TRUE(handle_menu_event("velmora-controlled-quit", out, exit_app));
  EXPECT_FALSE(handle_menu_event("velmora-controlled-quit", out, exit_app));
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(out.str(), "[Velmora Lifecycle] Controlled application quit requested.\n");
  EXPECT_TRUE(CONTROLLED_QUIT_IN_PROGRESS.load());
}

}  // namespace
}  // namespace velmora::app
