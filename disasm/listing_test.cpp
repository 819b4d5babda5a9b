#include <string>

#include "disasm/decode_test_support.h"
#include "disasm/listing_record.h"
#include "platform/json.h"

namespace {

class Listing : public ::testing::Test {
 protected:
  void SetUp() override { load_entry_tables_of("=SAVED EQU #01000\r\n", ""); }

 private:
  ScopedTempDir dir_;
};

TEST_F(Listing, RawColumnIsPaddedToEighteenAndNeverCut) {
  // RTN (2 nibbles), LCHEX of 15 and 16 digits (17, 18), LAHEX of 16 (21).
  open_rom_of("01" "3E0123456789ABCDE" "3F0123456789ABCDEF" "8082F0123456789ABCDEF");
  EXPECT_EQ(listing_lines(0, 4),
            "00000 01                 RTN\n"
            "00002 3E0123456789ABCDE  LCHEX  #EDCBA9876543210\n"
            "00013 3F0123456789ABCDEF LCHEX  #FEDCBA9876543210\n"
            "00025 8082F0123456789ABCDEF LAHEX  #FEDCBA9876543210\n");
}

TEST_F(Listing, LineOfAJumpWithNamesAround) {
  // A GOC to a named address stays numeric; a GOSBVL shows the name.
  open_rom_of(std::string(0x1000, '0') + "4F0" "8F00010");
  EXPECT_EQ(listing_lines(0x1000, 2),
            "01000 4F0                GOC    #01010\n"
            "01003 8F00010            GOSBVL =SAVED        \n");
}

TEST_F(Listing, PastTheImageAndPastTwentyBits) {
  open_rom_of("01");
  EXPECT_EQ(listing_lines(2, 1), "00002 00                 RTNSXM\n");
  EXPECT_EQ(listing_lines(0xFFFFF, 2),
            "FFFFF 00                 RTNSXM\n"
            "100001 00                 RTNSXM\n");
}

TEST_F(Listing, ReturnsTheNextAddress) {
  open_rom_of("64000" "6300");
  start_capture();
  EXPECT_EQ(5, disassemble_line(test_listing(), 0));
  EXPECT_EQ(9, disassemble_line(test_listing(), 5));
  take_capture();
}

// What a span shows, read from the line that the text renderer writes at
// the column that the record gives.
std::string shown(const ListingRecord& record, const std::string& line, size_t start, size_t length) {
  return line.substr(listing_text_column(record) + start, length);
}

TEST_F(Listing, FormattersNoteEachOperandWithItsKindAndTarget) {
  struct Span {
    OperandKind kind;
    const char* text;
    int32_t target;
    bool named;
  };
  const struct {
    const char* nibbles;
    const char* mnemonic;
    std::vector<Span> spans;
  } CASES[] = {
      {"8F00010", "GOSBVL", {{OperandKind::ADDRESS, "=SAVED", 0x1000, true}}},
      {"8D00020", "GOVLNG", {{OperandKind::ADDRESS, "#02000", 0x2000, false}}},
      // A 2-nibble jump shows its digits even where the target has names.
      {"4F0", "GOC", {{OperandKind::JUMP_TARGET, "#01010", 0x1010, false}}},
      {"7FF0", "GOSUB", {{OperandKind::JUMP_TARGET, "#01103", 0x1103, false}}},
      {"3400010", "LC(5)", {{OperandKind::CONSTANT, "=SAVED", 0x1000, true}}},
      // Small 5-nibble constants and shorter ones are numbers, not places.
      {"3400100", "LC(5)", {{OperandKind::CONSTANT, "#00100", -1, false}}},
      {"3112", "LCHEX", {{OperandKind::CONSTANT, "#21", -1, false}}},
      {"8A012", "?A=B", {{OperandKind::FIELD, "A", -1, false}, {OperandKind::YES_TAIL, "/ GOYES", -1, false},
                         {OperandKind::GOYES_TARGET, "#01024", 0x1024, false}}},
      {"8A000", "?A=B", {{OperandKind::FIELD, "A", -1, false}, {OperandKind::YES_TAIL, "/ RTNYES", -1, false}}},
      {"8087010", "?ABIT=1", {{OperandKind::NUMBER, "0", -1, false}, {OperandKind::YES_TAIL, "/ GOYES", -1, false},
                             {OperandKind::GOYES_TARGET, "#01006", 0x1006, false}}},
      // A field that the instruction fixes is an operand as a selected one is.
      {"140", "DAT0=A", {{OperandKind::FIELD, "A", -1, false}}},
      {"01", "RTN", {}},
  };
  for (const auto& c : CASES) {
    open_rom_of(std::string(0x1000, '0') + c.nibbles + "0000000000000000000000");
    ListingRecord record(&test_workspace().names());
    listing_record_at(test_listing(), 0x1000, record);
    std::string line;
    append_listing_text(line, record);
    EXPECT_EQ(c.mnemonic, record.text.mnemonic()) << c.nibbles;
    ASSERT_EQ(c.spans.size(), static_cast<size_t>(record.text.span_count())) << c.nibbles << ": " << line;
    for (size_t k = 0; k < c.spans.size(); ++k) {
      const OperandSpan& span = record.text.spans()[k];
      EXPECT_EQ(c.spans[k].kind, span.kind) << c.nibbles << " " << k;
      EXPECT_EQ(c.spans[k].text, shown(record, line, span.start, span.length)) << c.nibbles << " " << k;
      EXPECT_EQ(c.spans[k].target, span.target) << c.nibbles << " " << k;
      EXPECT_EQ(c.spans[k].named, span.named) << c.nibbles << " " << k;
    }
    // The text renderer and the lines of D are one.
    EXPECT_EQ(listing_lines(0x1000, 1), line + "\n") << c.nibbles;
  }
}

TEST_F(Listing, PartsStyleEveryNameOfAnOperandAndTheLinesAbove) {
  // Two names for one address: the second carries no mark of its own.
  load_entry_tables_of("=SAVED EQU #01000\r\n=KEPT EQU #01000\r\n", "");
  open_rom_of(std::string(0x1000, '0') + "8F00010" + std::string(22, '0'));
  ListingRecord record(&test_workspace().names());
  listing_record_at(test_listing(true), 0x1000, record);
  EXPECT_EQ("=SAVED        KEPT", record.label);
  EXPECT_TRUE(record.label_named);
  std::string line;
  append_listing_text(line, record);
  std::vector<StyledPart> parts;
  listing_record_parts(record, parts);
  std::vector<std::pair<TextStyle, std::string>> got;
  for (const StyledPart& part : parts) got.push_back({part.style, line.substr(part.start, part.length)});
  const std::vector<std::pair<TextStyle, std::string>> WANTED = {
      {STYLE_ADDRESS, "01000"}, {STYLE_NIBBLES, "8F00010"}, {STYLE_MNEMONIC, "GOSBVL"},
      {STYLE_NAME, "=SAVED"},   {STYLE_NAME, "KEPT"},
  };
  EXPECT_EQ(WANTED, got);
}

// An analysis of the flow as the listing reads it: labels and callers of a
// few addresses, every address an instruction.
class FixedCodeMap final : public CodeMap {
 public:
  std::string label(int32_t address) const override {
    return address == 0x1103 ? "SUB_01103" : address == 0x1024 ? "L_01024" : address == 0x2000 ? "SUB_02000" : "";
  }
  bool is_instruction(int32_t) const override { return true; }
  bool is_inside_instruction(int32_t) const override { return false; }
  bool is_object_pointer(int32_t) const override { return false; }
  std::string routine_context(int32_t, const Names&) const override { return ""; }
  int callers(int32_t address) const override { return address == 0x1000 ? 3 : address == 0x1001 ? 1 : 0; }
};

TEST_F(Listing, LabelsNameEveryBranchAndCallTargetAndNoOtherOperand) {
  load_entry_tables_of("=SAVED EQU #01000\r\n=NEAR EQU #01010\r\n", "");
  const FixedCodeMap code;
  const struct {
    const char* nibbles;
    const char* operand;  // the last operand, as shown
    bool named, labelled;
    const char* target_names;  // as the JSON record gives them
  } CASES[] = {
      // A short jump shows the names of its target, as a long one does.
      {"4F0", "=NEAR", true, false, "[\"=NEAR\"]"},
      {"7FF0", "SUB_01103", false, true, "[\"SUB_01103\"]"},
      {"8A012", "L_01024", false, true, "[\"L_01024\"]"},
      {"8D00020", "SUB_02000", false, true, "[\"SUB_02000\"]"},
      {"8F00010", "=SAVED", true, false, "[\"=SAVED\"]"},
      // Neither named nor labelled: the digits stay.
      {"8087010", "#01006", false, false, "[]"},
      {"8A000", "/ RTNYES", false, false, "[]"},
      // A constant is no branch, whatever its value names.
      {"3430110", "#01103", false, false, "[]"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.nibbles);
    open_rom_of(std::string(0x1000, '0') + c.nibbles + std::string(22, '0'));
    ::Listing listing = test_listing(true);
    listing.code = &code;
    ListingRecord record(&test_workspace().names());
    listing_record_at(listing, 0x1000, record);
    std::string line;
    append_listing_text(line, record);
    const OperandSpan& span = record.text.spans()[record.text.span_count() - 1];
    EXPECT_EQ(c.operand, shown(record, line, span.start, span.length)) << line;
    EXPECT_EQ(c.named, span.named);
    EXPECT_EQ(c.labelled, span.labelled);
    JsonLine json;
    add_listing_fields(json, record);
    EXPECT_NE(std::string::npos, json.value().find(std::string("\"target_names\":") + c.target_names)) << json.value();
    // A label is styled as the label lines are.
    std::vector<StyledPart> parts;
    listing_record_parts(record, parts);
    bool label_styled = false;
    for (const StyledPart& part : parts)
      label_styled |= part.style == STYLE_LABEL && line.substr(part.start, part.length) == c.operand;
    EXPECT_EQ(c.labelled, label_styled);
  }
}

TEST_F(Listing, ARoutinesLabelLineSaysHowManyCallsLeadToIt) {
  open_rom_of(std::string(0x1000, '0') + "01" "01" + std::string(22, '0'));
  load_entry_tables_of("=SAVED EQU #01000\r\n=ONCE EQU #01002\r\n", "");
  const FixedCodeMap code;
  ::Listing listing = test_listing(true);
  listing.code = &code;
  start_capture();
  disassemble_line(listing, 0x1000);
  disassemble_line(test_listing(true), 0x1000);
  disassemble_line(listing, 0x1002);
  EXPECT_EQ("=SAVED:   ; 3 callers\n01000 01                 RTN\n"
            // Without the analysis, no count.
            "=SAVED:\n01000 01                 RTN\n"
            "=ONCE:\n01002 01                 RTN\n",
            take_capture());
  EXPECT_EQ("", callers_comment(0));
  EXPECT_EQ("   ; 1 caller", callers_comment(1));
}

class Pages : public Listing {
 protected:
  // A first page of the longest instructions only, then a few instructions
  // of every length class, repeated well past three pages.
  void SetUp() override {
    Listing::SetUp();
    std::string code;
    for (int k = 0; k < 25; ++k) code += "8082F0123456789ABCDEF";
    for (int k = 0; k < 30; ++k) code += "01" "4F0" "6300" "64000" "34B9760" "8082F0123456789ABCDEF";
    open_rom_of(code);
  }

  static std::string pages_for(const std::string& keys) {
    feed_input(keys);
    start_capture();
    disassemble_pages(test_listing(), 0);
    return take_capture();
  }
};

TEST_F(Pages, EnterListsTheNextTwentyLinesEscStops) {
  EXPECT_EQ(pages_for("\x1b"), listing_lines(0, 20));
  EXPECT_EQ(pages_for("\r\x1b"), listing_lines(0, 40));
  EXPECT_EQ(pages_for("\r\r\x1b"), listing_lines(0, 60));
}

TEST_F(Pages, OtherKeysAreIgnored) {
  EXPECT_EQ(pages_for("a q\t\x7f\x1b"), listing_lines(0, 20));
  EXPECT_EQ(pages_for("x\rD 0\r\x1b"), listing_lines(0, 60));
}

TEST_F(Pages, EndOfInputActsAsEsc) { EXPECT_EQ(pages_for("\r"), listing_lines(0, 40)); }

TEST_F(Pages, EndsWhereNoNextAddressCanBeHeld) {
  // A nine-digit address arrives as 0x7FFFFFFF: the listing ends before an
  // address would overflow, without waiting for a key.
  feed_input("");
  start_capture();
  disassemble_pages(test_listing(), 0x7FFFFFD0);
  std::string out = take_capture();
  EXPECT_EQ(0u, out.find("7FFFFFD0 00                 RTNSXM\n"));
  EXPECT_NE(std::string::npos, out.find("7FFFFFEA 00                 RTNSXM\n"));
  EXPECT_EQ(std::string::npos, out.find("7FFFFFEC"));
  start_capture();
  EXPECT_EQ(INT32_MAX, disassemble_line(test_listing(), INT32_MAX));
  take_capture();
}

}  // namespace
