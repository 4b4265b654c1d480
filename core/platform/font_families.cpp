/*
 * Narrows a CSS font stack to the families this machine can draw and wraps the result in a style
 * sheet. interface_font_style_sheet hands the stack to installed_font_family_list, which parses
 * it, keeps the unquoted generic families and asks fontconfig about the rest. The parser keeps two
 * forms of a family: the bare name for matching and the text as written for output. Nothing is
 * cached here, so a call reflects fontconfig's current configuration.
 */
#include "core/platform/font_families.h"

#include <fontconfig/fontconfig.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <memory>

namespace velmora::platform {

namespace {

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Does not depend on the locale, unlike tolower; bytes outside A to Z, such as those of UTF-8
// names, pass unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

std::vector<FontFamilyEntry> parse_font_family_list(std::string_view list) {
  std::vector<FontFamilyEntry> entries;
  FontFamilyEntry current;
  std::size_t start = 0;
  // The quote character that is open, or 0 outside quotes. While it is set, a comma belongs to the
  // name.
  char quote = 0;
  // Closes the family that ends just before `end`. A blank name is dropped, so ",," and a trailing
  // comma add no entry.
  const auto finish = [&](std::size_t end) {
    current.css = trim(list.substr(start, end - start));
    current.name = trim(current.name);
    current.quoted = !current.css.empty() && (current.css.front() == '"' || current.css.front() == '\'');
    if (!current.name.empty()) entries.push_back(std::move(current));
    // The entry may have been moved from, so it is reset before the next family uses it.
    current = {};
    start = end + 1;
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (quote) {
      // Inside quotes a backslash takes the next character literally, so an escaped quote joins
      // the name and does not close it.
      if (c == '\\' && i + 1 < list.size()) {
        current.name += list[++i];
      } else if (c == quote) {
        quote = 0;
      } else {
        current.name += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      finish(i);
    } else {
      current.name += c;
    }
  }
  // No comma follows the last family, so the end of the list closes it.
  finish(list.size());
  return entries;
}

std::vector<std::string> split_font_family_list(std::string_view list) {
  std::vector<std::string> names;
  for (auto& entry : parse_font_family_list(list)) names.push_back(std::move(entry.name));
  return names;
}

bool is_generic_font_family(std::string_view family) {
  // The generic families of CSS Fonts 4; the web view may give any of them a meaning of its own.
  for (std::string_view generic : {"serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", "emoji",
                                   "math", "fangsong", "ui-serif", "ui-sans-serif", "ui-monospace", "ui-rounded"})
    if (equal_ignoring_ascii_case(family, generic)) return true;
  return false;
}

bool is_ui_font_family(std::string_view family) {
  for (std::string_view ui : {"ui-serif", "ui-sans-serif", "ui-monospace", "ui-rounded"})
    if (equal_ignoring_ascii_case(family, ui)) return true;
  return false;
}

bool web_view_resolves_ui_font_families() {
  // The last release known to take the ui-* families for family names; a later one may map them
  // to the desktop's interface fonts, so they stay in the stack there.
  constexpr guint kLastMinorVersionWithoutUiFamilies = 50;
  // 2.50 gives false and 2.51 true; a major version other than 2 gives true.
  return webkit_get_major_version() != 2 || webkit_get_minor_version() > kLastMinorVersionWithoutUiFamilies;
}

bool font_family_is_installed(std::string_view family) {
  const std::string name(family);
  Pattern pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str())))
    return true;  // no answer: keep the family
  // The configuration's rules add alias and fallback families with their bindings, and the
  // defaults then fill in what is still unset. FcFontMatch needs both done first.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());

  // The families the request accepts: those up to the last one the configuration bound strongly
  // (the asked-for family itself, and aliases declared the same font). When none is strong, all.
  std::vector<std::string> accepted;
  // The number of accepted families up to and including the last strong one. For strong, weak,
  // strong, weak it is 3: the weak family in between stays and the one at the end is cut.
  std::size_t last_strong = 0;
  bool any_strong = false;
  FcPatternIter iter;
  FcPatternIterStart(pattern.get(), &iter);
  if (FcPatternFindIter(pattern.get(), &iter, FC_FAMILY)) {
    const int count = FcPatternIterValueCount(pattern.get(), &iter);
    for (int id = 0; id < count; ++id) {
      FcValue value;
      FcValueBinding binding = FcValueBindingWeak;
      if (FcPatternIterGetValue(pattern.get(), &iter, id, &value, &binding) != FcResultMatch) continue;
      if (value.type != FcTypeString) continue;
      accepted.emplace_back(reinterpret_cast<const char*>(value.u.s));
      if (binding != FcValueBindingWeak) {
        last_strong = accepted.size();
        any_strong = true;
      }
    }
  }
  if (any_strong) accepted.resize(last_strong);

  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return false;
  FcChar8* found = nullptr;
  // A font can carry several family names, for instance in several languages; one accepted name is
  // enough.
  for (int id = 0; FcPatternGetString(match.get(), FC_FAMILY, id, &found) == FcResultMatch; ++id)
    for (const auto& wanted : accepted)
      if (equal_ignoring_ascii_case(reinterpret_cast<const char*>(found), wanted)) return true;
  return false;
}

std::string installed_font_family_list(std::string_view list, bool ui_families_resolved) {
  std::string out;
  for (const auto& family : parse_font_family_list(list)) {
    // Quotes turn a generic keyword into a plain family name, as in CSS: serif stays as it is,
    // while 'serif' must be installed.
    const bool generic = !family.quoted && is_generic_font_family(family.name) &&
                         (ui_families_resolved || !is_ui_font_family(family.name));
    if (!generic && !font_family_is_installed(family.name)) continue;
    if (!out.empty()) out += ", ";
    out += family.css;
  }
  return out;
}

std::string interface_font_style_sheet() {
  const std::string installed = installed_font_family_list(kInterfaceFontStack);
  // Names are compared, not text, so differences in spacing or quoting do not count as a change.
  if (installed.empty() || split_font_family_list(installed) == split_font_family_list(kInterfaceFontStack)) return {};
  return ":root { " + std::string(kInterfaceFontProperty) + ": " + installed + "; }";
}

}  // namespace velmora::platform
