#pragma once
// The interface's font stack as this machine can draw it.
//
// The web view looks every family of a CSS font-family list up in fontconfig, once for each
// size and weight the page uses, until one answers; a family the machine lacks is asked about
// again and again, and each question is costly (a few milliseconds: the family list fontconfig's
// own configuration substitutes is sorted out element by element). At launch the stack's
// families that no installed font answers for are left out of the page's stack up front, which
// changes nothing that is drawn: the web view would have passed over them anyway.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// The interface's text font stack, as ui/kit/base.css writes it.
inline constexpr std::string_view kInterfaceFontStack =
    "Inter, ui-sans-serif, -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif";

// The page's custom property that, when set, replaces the stack (base.css falls back to the
// full stack without it).
inline constexpr std::string_view kInterfaceFontProperty = "--ui-font-family";

// One family of a CSS font-family list: its name, and the text CSS wrote it with.
struct FontFamilyEntry {
  std::string name;  // quotes and escapes removed
  std::string css;   // as written, e.g. "'Segoe UI'"
  bool quoted = false;
};

// Splits a CSS font-family list into its families.
std::vector<FontFamilyEntry> parse_font_family_list(std::string_view list);

// The family names of a CSS font-family list (quotes removed).
std::vector<std::string> split_font_family_list(std::string_view list);

// True for the CSS generic families, which never name an installed font.
bool is_generic_font_family(std::string_view family);

// True for the generic families of the platform's interface fonts: ui-serif, ui-sans-serif,
// ui-monospace and ui-rounded.
bool is_ui_font_family(std::string_view family);

// Whether the web view in use gives the ui-* families a meaning of their own. WebKitGTK up to
// 2.50 does not: it looks "ui-sans-serif" up in fontconfig like any other family name, for each
// size and weight, and passes over it unless the machine has a font of that name.
bool web_view_resolves_ui_font_families();

// Whether a font would be found for the named family the way the web view finds one:
// fontconfig's best match for the family must be the family itself or one of the families
// fontconfig's configuration binds to it strongly (a weak binding, such as the generic fallback
// every family gets, does not count).
bool font_family_is_installed(std::string_view family);

// The families of `list` that are installed (unquoted generic families always stay), in order and written
// as in `list`. When every named family is missing the generic ones remain. The ui-* families
// count as generic when `ui_families_resolved` (the web view gives them a meaning), otherwise as
// the family names the web view takes them for.
std::string installed_font_family_list(std::string_view list,
                                       bool ui_families_resolved = web_view_resolves_ui_font_families());

// The user style sheet that sets the interface's font stack to the installed families of
// kInterfaceFontStack; empty when every family of the stack is installed (the page's own stack
// then holds as it is).
std::string interface_font_style_sheet();

}  // namespace velmora::platform
