#include <gtest/gtest.h>

#include <string>

#include "atlas/atlas_internal.h"
#include "disasm/xref.h"
#include "flow/flow_command.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

// References of every kind X lists:
//   00000 8F00100  GOSBVL =SAVPTR   in the routine of the reset vector
//   00007 75F0     GOSUB  =SAVPTR   in it too (=HERE names no routine), with a comment
//   0000B 8D00300  GOVLNG 00300     an unnamed target
//   00012 01       RTN, then nibbles 2 all through
//   00100 01       (=SAVPTR) RTN
//   00200 00100    a pointer to SAVPTR, in it, with a comment that X
//                  does not show on a pointer's line
//   00210 00300    a pointer to the unnamed 00300, in =LATER
std::string image() {
  std::string nibbles = "8F00100" "75F0" "8D00300" "01";
  nibbles.resize(0x100, '2');
  nibbles += "01";
  nibbles.resize(0x200, '2');
  nibbles += "00100";
  nibbles.resize(0x210, '2');
  nibbles += "00300";
  nibbles.resize(0x320, '2');
  return nibbles;
}

// A rendered line as text: its elements dropped, its entities read back.
std::string text_of(const std::string& html) {
  std::string text;
  for (size_t k = 0; k < html.size(); ++k) {
    if (html[k] == '<') {
      k = html.find('>', k);
      continue;
    }
    static const std::pair<const char*, char> ENTITIES[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}};
    bool entity = false;
    for (const auto& [name, c] : ENTITIES)
      if (html.compare(k, std::char_traits<char>::length(name), name) == 0) {
        text += c;
        k += std::char_traits<char>::length(name) - 1;
        entity = true;
        break;
      }
    if (!entity) text += html[k];
  }
  return text;
}

class AtlasReferences : public ::testing::Test {
 protected:
  void SetUp() override {
    open_rom_of(image());
    load_entry_tables_of("=SAVPTR EQU #00100\n=HERE EQU #00005\n=LATER EQU #00208\n");
    write_file("TEST.BIN.notes", "00007\t\tcalls it <early>\n00200\t\tthe pointer\n");
    test_workspace().load_notes("TEST.BIN.notes");
    build_model(model, test_workspace(), static_cast<int32_t>(image().size()));
  }
  void TearDown() override { test_workspace().load_notes("none.notes"); }

  // What X prints of target, with the analysis as the monitor gives it,
  // without its closing line of counts.
  static std::string printed_by_x(int32_t target) {
    feed_input("");
    std::string printed;
    {
      OutputCapture capture;
      const FlowCodeMap analysis(test_workspace());
      xref_command(Listing{test_workspace(), false}, target, &analysis);
      printed = capture.take();
    }
    printed.erase(printed.rfind('\n', printed.size() - 2) + 1);
    return printed;
  }

  ScopedTempDir dir;
  AtlasModel model;
};

// The lines read as X prints them, column for column, the user's comments
// above a code line included, and the count of those in the code.
TEST_F(AtlasReferences, LinesAreTheLinesOfX) {
  const struct {
    int32_t target;
    size_t total, code;
  } CASES[] = {{0x100, 3, 2}, {0x300, 2, 1}, {0x5, 0, 0}, {0x320, 0, 0}};
  for (const auto& c : CASES) {
    SCOPED_TRACE(std::to_string(c.target));
    References references = find_rendered_references(model, c.target);
    EXPECT_EQ(c.total, references.lines.size());
    EXPECT_EQ(c.code, references.code);
    std::string text;
    for (const std::string& line : references.lines) text += text_of(line) + '\n';
    EXPECT_EQ(printed_by_x(c.target), text);
  }
}

// Each address to its line in the code pages, a routine's context to its
// start's line, an entry's to the page of the entry, each named operand to
// its entry's page; the comment is a comment, no reference; the mark of an
// unproven one follows its context, out of the link.
TEST_F(AtlasReferences, LinksOfEachKindOfLine) {
  References references = find_rendered_references(model, 0x100);
  ASSERT_EQ(3u, references.lines.size());
  EXPECT_EQ("<a class=\"line\" href=\"../code/00000.html#00000\">00000</a> 8F00100            GOSBVL "
            "<a href=\"../entry/00100.html\">=SAVPTR</a>         ; "
            "<a class=\"routine\" href=\"../code/00000.html#00000\">SUB_00000</a>",
            references.lines[0]);
  EXPECT_EQ("<span class=\"comment\">; calls it &lt;early&gt;</span>\n"
            "<a class=\"line\" href=\"../code/00000.html#00007\">00007</a> 75F0               GOSUB  "
            "<a href=\"../entry/00100.html\">=SAVPTR</a>         ; "
            "<a class=\"routine\" href=\"../code/00000.html#00000\">SUB_00000+7</a>",
            references.lines[1]);
  EXPECT_EQ("<a class=\"line\" href=\"../code/00000.html#00200\">00200</a>                    PTR =SAVPTR"
            "            ; <a class=\"entry\" href=\"../entry/00100.html\">=SAVPTR+100</a> ?",
            references.lines[2]);
  // An unnamed target shows as its address; the pointer's context is the
  // nearest name below it.
  references = find_rendered_references(model, 0x300);
  ASSERT_EQ(2u, references.lines.size());
  EXPECT_NE(std::string::npos, references.lines[0].find("GOVLNG <a href=\"../code/00000.html#00300\">"));
  EXPECT_NE(std::string::npos,
            references.lines[1].find("PTR 00300     ; <a class=\"entry\" href=\"../entry/00208.html\">=LATER+8</a> ?"));
}

}  // namespace
