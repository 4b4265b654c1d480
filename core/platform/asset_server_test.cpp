/*
 * Checks how request paths become asset paths, how extensions become content types, and how
 * brotli-compressed assets are read back from a table. The cases share no state, and the last one
 * builds its own small table, so it does not depend on the application's assets.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/platform/asset_server.h"
#include "core/platform/embedded_assets.h"

namespace velmora::platform {
namespace {

TEST(AssetServer, CanonicalPaths) {
  const struct {
    const char* request;
    std::optional<std::string> expected;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-1.js", "/assets/index-1.js"},
      {"//assets/./a.js", "/assets/a.js"},
      {"/brand/Velmora%20Logo.svg", "/brand/Velmora Logo.svg"},
      {"/../etc/passwd", std::nullopt},
      {"/assets/../../x", std::nullopt},
      {"/%2e%2e/x", std::nullopt},
      {"/a%00b", std::nullopt},
      {"/a%5c..%5cb", std::nullopt},
      {"/bad%zz", std::nullopt},
      {"relative", std::nullopt},
  };
  // The expected rows require the path checks to act on decoded text: "/%2e%2e/x" is refused like
  // "/../x", and "/a%00b" for its decoded NUL. Streaming the request names the failing row.
  for (const auto& c : cases) EXPECT_EQ(canonical_asset_path(c.request), c.expected) << c.request;
}

TEST(AssetServer, ContentTypes) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  // The extension must match whatever its case.
  EXPECT_EQ(content_type_for("/assets/a.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/favicon.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/x"), "application/octet-stream");
}

TEST(EmbeddedAssets, DecompressesAndRejectsDamagedData) {
  // "hello" compressed by brotli -q 11.
  static const unsigned char hello[] = {0x0f, 0x02, 0x80, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x03};
  static const unsigned char damaged[] = {0x0f, 0x02, 0x80, 0x68};
  // Both rows announce 5 bytes, the length of "hello", but the damaged stream stops after its
  // first four bytes. It must yield no value, as a missing path does, and not a partial text.
  const EmbeddedAsset table[] = {{"/hello.txt", hello, sizeof hello, 5}, {"/bad.txt", damaged, sizeof damaged, 5}};
  EXPECT_EQ(load_asset(table, "/hello.txt"), std::optional<std::string>("hello"));
  EXPECT_EQ(load_asset(table, "/bad.txt"), std::nullopt);
  EXPECT_EQ(load_asset(table, "/missing"), std::nullopt);
}

}  // namespace
}  // namespace velmora::platform
