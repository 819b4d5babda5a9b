#include "atlas/html.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Html, EscapesWhatEndsAnElementOrAttribute) {
  const struct {
    std::string text;
    const char* html;
  } CASES[] = {
      {"SAVPTR", "SAVPTR"},
      {"<a href=\"x\">&amp;'", "&lt;a href=&quot;x&quot;&gt;&amp;amp;&#39;"},
      // UTF-8 stays, including the 0x7F glyph the displays write.
      {"\xE2\x8C\x82 caf\xC3\xA9 \xF0\x9F\x98\x80", "\xE2\x8C\x82 caf\xC3\xA9 \xF0\x9F\x98\x80"},
      // Bytes that are not UTF-8: stray continuation, cut sequence, overlong
      // form, surrogate, beyond U+10FFFF; each byte one replacement.
      {"a\x80" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Control characters are no text; the line's own are.
      {std::string("a\0b\x1B\x7F\tc\n", 8), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\tc\n"},
  };
  for (const auto& c : CASES) EXPECT_EQ(c.html, html_text(c.text)) << c.html;
}

TEST(Html, JavaScriptStringsCannotEndTheirLiteralOrScript) {
  const struct {
    std::string text;
    const char* js;
  } CASES[] = {
      {"SAVPTR", "\"SAVPTR\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"</script>", "\"\\u003C/script>\""},
      {std::string("\0\n\x1B\x7F", 4), "\"\\u0000\\u000A\\u001B\\u007F\""},
      // UTF-8 stays but for the two separators older scripts take as line
      // ends; bytes that are not UTF-8 are replaced.
      {"caf\xC3\xA9 \xE2\x80\xA8\xE2\x80\xA9", "\"caf\xC3\xA9 \\u2028\\u2029\""},
      {"a\x80\xC3", "\"a\\uFFFD\\uFFFD\""},
  };
  for (const auto& c : CASES) {
    std::string out;
    append_js_string(out, c.text);
    EXPECT_EQ(c.js, out) << c.js;
  }
}

TEST(Html, FileNamesFromAddresses) {
  EXPECT_EQ("00000", address_text(0));
  EXPECT_EQ("0679B", address_text(0x679B));
  EXPECT_EQ("1000000", address_text(0x1000000));
  EXPECT_EQ("code/06000.html#0679B", code_link(0x679B));
  EXPECT_EQ("code/FF000.html", code_page_of(0xFFFFF));
  EXPECT_EQ("entry/0679B.html", entry_page_of(0x679B));
  EXPECT_EQ("graphic/02000.png", graphic_file_of(0x2000));
}

}  // namespace
