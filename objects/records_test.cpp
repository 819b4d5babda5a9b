// The records of the object display: the kinds' table, what a sink is
// handed, and the renderers that must agree with the printed text.
#include <cstdio>
#include <string>
#include <vector>

#include "objects/kinds.h"
#include "objects/objects_test_util.h"
#include "objects/records.h"

namespace objects_test {
namespace {

// Keeps what a display hands over, as the tests read it back.
class Recording final : public ObjectSink {
 public:
  // end stays -1 until ended() is called for this object, so a head left open shows up in a
  // comparison.
  struct Head {
    ObjectHead head;
    int32_t end;
  };
  std::vector<Head> heads;
  std::vector<ObjectPart> parts;
  // Copies of the texts, since a part's view need not outlive the call that hands it over. Entry k
  // belongs to parts[k].
  std::vector<std::string> part_texts;
  std::vector<int32_t> instructions;
  std::vector<std::string> stops;

  size_t begin(const ObjectHead& head) override {
    heads.push_back({head, -1});
    // The index is what ended() gets back, so an outer object can end after the ones inside it;
    // at() throws for an index out of range.
    return heads.size() - 1;
  }
  void ended(size_t object, int32_t end) override { heads.at(object).end = end; }
  void part(const ObjectPart& part) override {
    part_texts.emplace_back(part.text);
    parts.push_back(part);
  }
  int32_t instruction(int32_t address) override {
    instructions.push_back(address);
    return instruction_end(test_listing(), address);
  }
  void stop(const char* message) override { stops.emplace_back(message); }

  // The parts of a kind, in order.
  std::vector<std::string> texts_of(ObjectPartKind kind) const {
    std::vector<std::string> texts;
    for (size_t k = 0; k < parts.size(); ++k)
      if (parts[k].kind == kind) texts.push_back(part_texts[k]);
    return texts;
  }
};

const std::string BINT10 = field(0x02911) + field(10);

TEST(ObjectKinds, EveryRowIsFoundByItsPrologAndNothingElseIs) {
  std::vector<int32_t> prologs;
  for (int k = 0; k < object_kind_count(); ++k) {
    const ObjectKind& row = object_kind_row(k);
    // Comparing addresses rather than contents also catches two rows with one prolog, as the
    // lookup can return just one of them.
    EXPECT_EQ(&row, object_kind(row.prolog)) << std::hex << row.prolog;
    EXPECT_EQ(row.shape == ObjectShape::FIXED, row.size > 0) << std::hex << row.prolog;
    prologs.push_back(row.prolog);
  }
  for (int32_t near : {0x02910, 0x02912, 0x02E93, 0x0312B, 0x641CC, 0, -1})
    EXPECT_EQ(nullptr, object_kind(near)) << std::hex << near;
  // Finds the first row that is not walked, or 0 when there is none; rows after it are not looked
  // at.
  EXPECT_EQ(PROLOG_DIRECTORY, [] {
    for (int k = 0; k < object_kind_count(); ++k)
      if (!object_kind_row(k).walked) return object_kind_row(k).prolog;
    return 0;
  }());
}

class ObjectRecords : public ObjectDisplay {};

TEST_F(ObjectRecords, FixedKindsEndWhereTheTableSays) {
  for (int k = 0; k < object_kind_count(); ++k) {
    const ObjectKind& row = object_kind_row(k);
    if (row.shape != ObjectShape::FIXED) continue;
    SCOPED_TRACE(row.record_name);
    // The object lies at address 0, so its end and its size are the same number. The zeros give it
    // a body to read.
    Image().put(0, field(static_cast<uint32_t>(row.prolog)) + std::string(80, '0')).open();
    DisplayState display(test_listing());
    Recording recording;
    EXPECT_EQ(row.size, show_object(display, recording, 0));
    ASSERT_EQ(1u, recording.heads.size());
    EXPECT_EQ(row.size, recording.heads[0].end);
    EXPECT_STREQ(row.record_name, recording.heads[0].head.kind);
  }
}

TEST_F(ObjectRecords, HeadsCarryDepthKindAndEndAndPointersTheirTargets) {
  // Two names for one address, so the pointer to it must give two NAME parts.
  load_entry_tables_of("* names\r\n=TEN EQU #00200\r\n=DIX EQU #00200\r\n", "");
  // :: TEN { BINT10 } PTR 00300 ; with a code object at 300.
  Image()
      .put(0x100, field(0x02D9D) + field(0x200) + field(0x02A74) + BINT10 + field(0x0312B) + field(0x300) +
                      field(0x0312B))
      .put(0x200, BINT10)
      .put(0x300, field(0x02DCC) + field(13) + "142164")
      .open();
  DisplayState display(test_listing());
  Recording recording;
  // Eight fields of five nibbles, two of them in BINT10, are 40 or 0x28 past 0x100.
  EXPECT_EQ(0x128, show_object(display, recording, 0x100));

  struct Expected {
    int32_t address;
    int depth;
    const char* kind;
    int32_t end;
  };
  // An end marker has the depth of the composite it closes, and the composite ends after its
  // marker: the list runs from 10A to 11E, with its marker at 119.
  const Expected EXPECTED[] = {
      {0x100, 0, "program", 0x128}, {0x105, 1, "pointer", 0x10A}, {0x10A, 1, "list", 0x11E},
      {0x10F, 2, "system binary", 0x119}, {0x119, 1, "end", 0x11E}, {0x11E, 1, "pointer", 0x123},
      {0x123, 0, "end", 0x128},
  };
  ASSERT_EQ(sizeof EXPECTED / sizeof EXPECTED[0], recording.heads.size());
  for (size_t k = 0; k < recording.heads.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(EXPECTED[k].address, recording.heads[k].head.address);
    EXPECT_EQ(EXPECTED[k].depth, recording.heads[k].head.depth);
    EXPECT_STREQ(EXPECTED[k].kind, recording.heads[k].head.kind);
    EXPECT_EQ(EXPECTED[k].end, recording.heads[k].end);
  }
  // Each name of the target is a part of its own, with the target.
  EXPECT_EQ((std::vector<std::string>{"TEN", "DIX"}), recording.texts_of(ObjectPartKind::NAME));
  for (const ObjectPart& part : recording.parts) {
    if (part.kind == ObjectPartKind::NAME) {
      EXPECT_EQ(0x200, part.target);
    }
  }
  // One PTR for two pointers: the one to 200 shows by its names, the one to 300 has no name and
  // shows its address. The binary adds no kind word.
  EXPECT_EQ((std::vector<std::string>{"::", "{", "}", "PTR", ";"}), recording.texts_of(ObjectPartKind::KIND));
  EXPECT_EQ((std::vector<std::string>{"00300"}), recording.texts_of(ObjectPartKind::ADDRESS));
  // A pointer's target is not shown whole: its code is not listed.
  EXPECT_TRUE(recording.instructions.empty());
  EXPECT_TRUE(recording.stops.empty());
}

TEST_F(ObjectRecords, CodeComesAsInstructionsAndABreakAsItsMessage) {
  // The length field counts its own five nibbles, so 15 leaves ten of code, and the object ends at
  // 5 + 15 = 20, or 0x14.
  Image().put(0, field(0x02DCC) + field(15) + "142164808C").open();
  DisplayState display(test_listing());
  Recording recording;
  EXPECT_EQ(0x14, show_object(display, recording, 0));
  // Steps of 3, 3 and 4 nibbles, for 142, 164 and 808C; the last ends at 0x14.
  EXPECT_EQ((std::vector<int32_t>{0x0A, 0x0D, 0x10}), recording.instructions);

  // Lists inside lists deeper than any real object nests.
  std::string nested;
  for (int k = 0; k < 100; ++k) nested += field(0x02A74);
  Image().put(0, nested).open();
  Recording broken;
  show_object(display, broken, 0);
  ASSERT_EQ(1u, broken.stops.size());
  EXPECT_TRUE(display.stopped);
}

// The collected text is the printed text, line for line, and each line
// that begins with an address is known by it.
TEST_F(ObjectRecords, CollectedTextIsThePrintedOne) {
  load_entry_tables_of("* names\r\n=TEN EQU #00200\r\n", "");
  // Nested composites with a named pointer, code lines, a counted text before another object, and
  // a text with a backslash and a control character. The 11 is 5 for the field itself and 2 for
  // each of 3 characters.
  const std::string CASES[] = {
      field(0x02D9D) + field(0x200) + field(0x02A74) + BINT10 + field(0x0312B) + field(0x0312B),
      field(0x02DCC) + field(15) + "142164808C",
      field(0x02AFC) + field(3, 2) + chars("Rad") + field(0x02933) + std::string(16, '1'),
      field(0x02A2C) + field(11) + chars("A\\\x7F"),
  };
  for (const std::string& nibbles : CASES) {
    SCOPED_TRACE(nibbles);
    Image().put(0, nibbles).put(0x200, BINT10).open();
    Shown printed = show_at(0);
    DisplayState display(test_listing());
    ObjectTextBuilder built(test_listing());
    EXPECT_EQ(printed.next, show_object(display, built, 0));
    EXPECT_EQ(printed.text, built.text());
    for (const ObjectTextBuilder::TextLine& line : built.lines()) {
      std::string text = built.text().substr(line.start, line.length);
      int32_t address = -1;
      // The expected address is read back from the text: a space in the sixth place means that a
      // hexadecimal address comes before it, and other lines must have -1. A new case whose text
      // breaks this would fail here or throw in stol.
      if (text.size() > 5 && text[5] == ' ') address = static_cast<int32_t>(std::stol(text.substr(0, 5), nullptr, 16));
      EXPECT_EQ(address, line.address) << text;
    }
  }
}

// The atlas links a code line's operands from the collected records: each
// operand that stands for something, over its text, on the line it shows on.
TEST_F(ObjectRecords, CollectedCodeLinesCarryTheirOperandsTargets) {
  load_entry_tables_of("* names\r\n=TEN EQU #00200\r\n=DIX EQU #00200\r\n", "");
  // CODE: GOSBVL =TEN, D0=(5) #00300, RTN.
  Image().put(0, field(0x02DCC) + field(21) + "8F00200" + "1B00300" + "01").put(0x200, BINT10).open();
  DisplayState display(test_listing());
  ObjectTextBuilder built(test_listing());
  show_object(display, built, 0);
  struct Seen {
    int32_t address;
    bool code;
    std::vector<std::string> links;  // text, target, named
  };
  std::vector<Seen> seen;
  for (const ObjectTextBuilder::TextLine& line : built.lines()) {
    Seen row{line.address, line.code, {}};
    for (size_t k = line.first_link; k < line.first_link + line.link_count; ++k) {
      const ObjectTextBuilder::OperandLink& link = built.operand_links()[k];
      ASSERT_LE(link.start + link.length, line.start + line.length);
      ASSERT_GE(link.start, line.start);
      char target[16];
      // Fits at its longest: a space, eight digits, the six characters of the suffix and the
      // closing null are 16.
      std::snprintf(target, sizeof target, " %05X%s", static_cast<unsigned>(link.target), link.named ? " named" : "");
      row.links.push_back(built.text().substr(link.start, link.length) + target);
    }
    seen.push_back(row);
  }
  // The object's own line, then one for each of the three instructions.
  ASSERT_EQ(4u, seen.size());
  EXPECT_FALSE(seen[0].code);
  EXPECT_TRUE(seen[0].links.empty());
  EXPECT_TRUE(seen[1].code);
  EXPECT_EQ(0x00A, seen[1].address);
  // One link covers the whole operand, both names and the padding between them.
  EXPECT_EQ((std::vector<std::string>{"=TEN          DIX 00200 named"}), seen[1].links);
  EXPECT_TRUE(seen[2].code);
  // Address 300 has no name in the tables, so the link covers the number and is not marked as
  // named.
  EXPECT_EQ((std::vector<std::string>{"#00300 00300"}), seen[2].links);
  EXPECT_TRUE(seen[3].code);
  EXPECT_TRUE(seen[3].links.empty());
}

}  // namespace
}  // namespace objects_test
