#pragma once
// Dropping <blockquote> elements from HTML in one pass over the tags, whatever the nesting depth.
// The pass reads its input only through a text type with `size()`, `at(i)` (one character) and
// `span(from, count)` (characters copied out whole), so that a test can count what one pass reads.

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::mailbox {

// The plain text type: a view of the bytes.
struct HtmlView {
  std::string_view text;
  std::size_t size() const { return text.size(); }
  char at(std::size_t i) const { return text[i]; }
  std::string_view span(std::size_t from, std::size_t count) const { return text.substr(from, count); }
};

namespace blockquotes_detail {

template <class Text>
std::size_t find_char(const Text& html, char wanted, std::size_t from) {
  for (std::size_t i = from; i < html.size(); ++i)
    if (html.at(i) == wanted) return i;
  return std::string_view::npos;
}

// Whether a tag of that name ("<blockquote" or "</blockquote", as a whole tag name, in any case)
// starts at `lt`.
template <class Text>
bool tag_at(const Text& html, std::size_t lt, std::string_view name) {
  if (lt + name.size() > html.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(html.at(lt + i))) != static_cast<unsigned char>(name[i])) return false;
  const std::size_t after = lt + name.size();
  if (after == html.size()) return true;
  const char next = html.at(after);
  return next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next));
}

}  // namespace blockquotes_detail

// The HTML without its <blockquote> elements (nested ones with them); an unclosed one takes the
// rest of the text, a close tag without an open one stays. Each "<" is looked at once.
template <class Text>
std::string drop_blockquotes_of(const Text& html) {
  using blockquotes_detail::find_char;
  using blockquotes_detail::tag_at;
  std::string out;
  std::size_t kept_from = 0;  // start of the text outside any blockquote not yet copied
  std::size_t depth = 0;
  std::size_t cursor = 0;
  for (;;) {
    const std::size_t lt = find_char(html, '<', cursor);
    if (lt == std::string_view::npos) break;
    cursor = lt + 1;
    if (tag_at(html, lt, "<blockquote")) {
      if (depth++ == 0) out.append(html.span(kept_from, lt - kept_from));
    } else if (depth > 0 && tag_at(html, lt, "</blockquote")) {
      const std::size_t gt = find_char(html, '>', lt);
      cursor = gt == std::string_view::npos ? html.size() : gt + 1;
      if (--depth == 0) kept_from = cursor;
    }
  }
  if (depth > 0) return out;  // unclosed: the rest is quoted
  out.append(html.span(kept_from, html.size() - kept_from));
  return out;
}

}  // namespace velmora::mailbox
