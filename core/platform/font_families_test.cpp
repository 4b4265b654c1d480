/*
 * Tests the list parser, the family checks and the narrowing of the stack on the fonts of the
 * machine that runs them. Since those differ, some_installed_family picks a present family at run
 * time, and made-up names serve as missing ones. The alias fixture swaps fontconfig's current
 * configuration, which the whole process shares, and puts the previous one back afterwards.
 */
#include "core/platform/font_families.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace velmora::platform {
namespace {

// A family fontconfig itself lists among the installed fonts.
std::string some_installed_family() {
  // An empty pattern matches every font; the object set limits what is listed to the family names.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  std::string family;
  FcChar8* name = nullptr;
  // name points into the font set, so it is copied before the set is destroyed.
  if (fonts && fonts->nfont > 0 && FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &name) == FcResultMatch)
    family = reinterpret_cast<const char*>(name);
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return family;
}

TEST(FontFamilies, AListSplitsIntoNamesKeepingHowEachWasWritten) {
  // Commas outside quotes cut this into seven pieces; the last two are blank, which leaves five
  // entries. The fourth has a comma and escaped quotes inside its quotes.
  const auto entries = parse_font_family_list(" Inter, ui-sans-serif ,'Segoe UI', \"A, \\\"B\\\"\",sans-serif,, ");
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, "Inter");
  EXPECT_EQ(entries[1].css, "ui-sans-serif");
  EXPECT_EQ(entries[2].name, "Segoe UI");
  EXPECT_EQ(entries[2].css, "'Segoe UI'");
  EXPECT_TRUE(entries[2].quoted);
  EXPECT_EQ(entries[3].name, "A, \"B\"");
  EXPECT_EQ(entries[4].name, "sans-serif");
  EXPECT_FALSE(entries[4].quoted);
}

TEST(FontFamilies, GenericFamiliesAreKnownWhateverTheirCase) {
  EXPECT_TRUE(is_generic_font_family("sans-serif"));
  EXPECT_TRUE(is_generic_font_family("Monospace"));
  EXPECT_TRUE(is_generic_font_family("ui-sans-serif"));
  EXPECT_TRUE(is_generic_font_family("system-ui"));
  EXPECT_FALSE(is_generic_font_family("-apple-system"));
  EXPECT_FALSE(is_generic_font_family("Inter"));
}

TEST(FontFamilies, TheUiFamiliesAreKnownWhateverTheirCase) {
  EXPECT_TRUE(is_ui_font_family("ui-sans-serif"));
  EXPECT_TRUE(is_ui_font_family("UI-Monospace"));
  EXPECT_TRUE(is_ui_font_family("ui-serif"));
  EXPECT_TRUE(is_ui_font_family("ui-rounded"));
  EXPECT_FALSE(is_ui_font_family("sans-serif"));
  EXPECT_FALSE(is_ui_font_family("system-ui"));
}

TEST(FontFamilies, UiFamiliesStayOnlyWhereTheWebViewGivesThemAMeaning) {
  // A font of that name would rightly stay in the second list below, so the expected text would
  // not hold.
  ASSERT_FALSE(font_family_is_installed("ui-sans-serif")) << "this machine has a font named ui-sans-serif";
  // The quoted 'ui-serif' is a family name in both modes, so it is dropped even where the ui
  // families have a meaning.
  const std::string list = "ui-sans-serif, ui-monospace, 'ui-serif', sans-serif";
  EXPECT_EQ(installed_font_family_list(list, true), "ui-sans-serif, ui-monospace, sans-serif");
  EXPECT_EQ(installed_font_family_list(list, false), "sans-serif");
  EXPECT_EQ(installed_font_family_list(list), installed_font_family_list(list, web_view_resolves_ui_font_families()));
}

TEST(FontFamilies, AnInstalledFamilyIsFoundAndAMissingOneIsNot) {
  const std::string installed = some_installed_family();
  ASSERT_FALSE(installed.empty()) << "no font installed";
  EXPECT_TRUE(font_family_is_installed(installed));
  EXPECT_FALSE(font_family_is_installed("Velmora No Such Family"));
  EXPECT_FALSE(font_family_is_installed("BlinkMacSystemFont"));
}

TEST(FontFamilies, TheListKeepsInstalledAndGenericFamiliesInTheirOrder) {
  const std::string installed = some_installed_family();
  ASSERT_FALSE(installed.empty());
  // The installed name is quoted so that it stays one entry whatever commas or spaces it contains.
  const std::string list = "'Velmora No Such Family', \"" + installed + "\", Velmora-Missing, monospace, sans-serif";
  EXPECT_EQ(installed_font_family_list(list), "\"" + installed + "\", monospace, sans-serif");
  // With no generic family in the list, nothing remains.
  EXPECT_EQ(installed_font_family_list("Velmora No Such Family"), "");
}

// A configuration of the system's fonts plus two aliases to an installed family: one declared
// the same font (strong), one only preferred (weak).
class FontFamiliesWithAliases : public ::testing::Test {
 protected:
  void SetUp() override {
    installed_ = some_installed_family();
    ASSERT_FALSE(installed_.empty());
    // Takes a reference on the current configuration, which keeps it alive once another one
    // replaces it.
    previous_ = FcConfigReference(nullptr);
    FcConfig* config = FcConfigCreate();
    // binding="same" gives the added family the binding of the one it matched, which is strong for
    // a family asked for by name. The second alias names no binding and so adds the installed
    // family weakly.
    const std::string xml =
        "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\"><fontconfig>"
        "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>"
        "<alias binding=\"same\"><family>Velmora Same Alias</family><accept><family>" + installed_ +
        "</family></accept></alias>"
        "<alias><family>Velmora Weak Alias</family><default><family>" + installed_ + "</family></default></alias>"
        "</fontconfig>";
    ASSERT_TRUE(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue));
    // Scans the fonts into the new configuration, for the matches to search.
    ASSERT_TRUE(FcConfigBuildFonts(config));
    ASSERT_TRUE(FcConfigSetCurrent(config));
    FcConfigDestroy(config);  // the current configuration holds it
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and previous_ is still null if no installed
    // family was found.
    if (previous_) {
      FcConfigSetCurrent(previous_);
      // Drops the reference SetUp took; the current configuration has its own.
      FcConfigDestroy(previous_);
    }
  }
  std::string installed_;
  FcConfig* previous_ = nullptr;
};

TEST_F(FontFamiliesWithAliases, AFamilyDeclaredTheSameAsAnInstalledOneIsFoundAWeakAliasIsNot) {
  EXPECT_TRUE(font_family_is_installed("Velmora Same Alias"));
  // The match is the installed family, but only the alias itself is bound strongly. The installed
  // name comes after it with a weak binding and is cut from the accepted families.
  EXPECT_FALSE(font_family_is_installed("Velmora Weak Alias"));
}

// The stack is written both in the style sheet and in the header, and the two must agree to the
// character, spaces included. A file that cannot be read gives empty text and fails as well.
TEST(FontFamilies, ThePagesStackIsTheOneTheCoreNarrows) {
  std::ifstream css(std::string(VELMORA_SOURCE_DIR) + "/ui/kit/base.css");
  std::stringstream text;
  text << css.rdbuf();
  EXPECT_NE(text.str().find("font-family: var(" + std::string(kInterfaceFontProperty) + ", " +
                            std::string(kInterfaceFontStack) + ");"),
            std::string::npos);
}

TEST(FontFamilies, TheStyleSheetSetsTheStackToItsInstalledFamilies) {
  const std::string sheet = interface_font_style_sheet();
  const std::string installed = installed_font_family_list(kInterfaceFontStack);
  // The machine's fonts decide which branch runs. The narrowed list is not empty in either, since
  // the unquoted sans-serif stays.
  if (split_font_family_list(installed) == split_font_family_list(kInterfaceFontStack)) {
    EXPECT_EQ(sheet, "");
  } else {
    EXPECT_EQ(sheet, ":root { --ui-font-family: " + installed + "; }");
    EXPECT_NE(installed.find("sans-serif"), std::string::npos);
    EXPECT_EQ(installed.find("BlinkMacSystemFont"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora::platform
