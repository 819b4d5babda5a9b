#include "platform/json.h"

#include <gtest/gtest.h>

#include "platform/console.h"

#include <string>

namespace {

// Whatever bytes a ROM or an entries file holds, the string is valid JSON
// and UTF-8: well-formed sequences pass, the controls (C0, DEL, C1) are
// escaped by their codes, and each byte of anything else is U+FFFD.
TEST(Json, StringsAreAlwaysValid) {
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"PTR =LOOP", "\"PTR =LOOP\""},
      {"$ \"A\\B\"", "\"$ \\\"A\\\\B\\\"\""},
      {std::string("a\nb\x01\x1f", 5) + std::string(1, '\0'), "\"a\\nb\\u0001\\u001F\\u0000\""},
      {"\xE2\x8C\x82 \xC3\xA9 \xF0\x9F\x98\x80 \xC2\xA0", "\"\xE2\x8C\x82 \xC3\xA9 \xF0\x9F\x98\x80 \xC2\xA0\""},
      {"\x7F\xC2\x80\xC2\x9B" "1m\xC2\x9F", "\"\\u007F\\u0080\\u009B1m\\u009F\""},
      // A lone byte, a cut sequence, an overlong form, a surrogate.
      {"\xE9t\xE2\x8C", "\"\\uFFFDt\\uFFFD\\uFFFD\""},
      {"\xC0\xAF\xFF", "\"\\uFFFD\\uFFFD\\uFFFD\""},
      {"\xED\xA0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_string(out, c.text);
    EXPECT_EQ(c.json, out) << c.text;
  }
}

// One line, fields in the order added; addresses as the text writes them.
TEST(Json, OneRecordALine) {
  start_capture();
  JsonLine("found").address("address", 0x1D).print();
  JsonLine("x")
      .address("wide", 0x123456)
      .number("n", -3)
      .null("none")
      .flag("yes", true)
      .texts("names", {"=SAVPTR", "_A"})
      .texts("empty", {})
      .print();
  EXPECT_EQ("{\"type\":\"found\",\"address\":\"0001D\"}\n"
            "{\"type\":\"x\",\"wide\":\"123456\",\"n\":-3,\"none\":null,\"yes\":true,"
            "\"names\":[\"=SAVPTR\",\"_A\"],\"empty\":[]}\n",
            take_capture());
}

}  // namespace
