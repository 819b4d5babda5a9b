#include "flow/flow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "flow/flow_fixture.h"

namespace {

const std::vector<int32_t> FIXTURE_NAMED = {0x00020, 0x00100, 0x00160, 0x00210, 0x00240, 0x80100};

std::string hex5(int32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%05X", static_cast<unsigned>(address));
  return text;
}

// The image as runs of code (instructions and their insides), objects and
// unknown nibbles, one line each.
std::string runs_of(const FlowAnalysis& flow) {
  auto kind = [&](int32_t a) {
    NibbleClass c = flow.class_at(a);
    return c == NibbleClass::OBJECT ? "object" : c == NibbleClass::UNKNOWN ? "unknown" : "code";
  };
  std::string runs;
  for (int32_t from = 0, a = 0; a < flow.size(); from = a) {
    while (a < flow.size() && std::string(kind(a)) == kind(from)) ++a;
    runs += hex5(from) + "-" + hex5(a - 1) + " " + kind(from) + "\n";
  }
  return runs;
}

std::string starts_of(const FlowAnalysis& flow) {
  std::string starts;
  for (int32_t a = 0; a < flow.size(); ++a)
    if (flow.class_at(a) == NibbleClass::INSTRUCTION) starts += hex5(a) + (flow.label(a).empty() ? "" : " " + flow.label(a)) + "\n";
  return starts;
}

FlowAnalysis analyse(const std::string& digits) { return analyse_flow({digits, FIXTURE_NAMED}); }

TEST(Flow, CodeMapOfTheFixture) {
  const std::string digits = flow_fixture_digits();
  FlowAnalysis flow = analyse(digits);
  // The data at 144 (GOSBVL =NAMED as it reads), VIAPC at 160 behind a
  // computed jump, and what looks like a primitive at the small constant
  // SMALL (020) stay unknown; the code of the inline code object at 259
  // is code, its fields and the program around it objects.
  EXPECT_EQ(runs_of(flow),
            "00000-00003 code\n00004-0000E unknown\n0000F-00010 code\n00011-0002F unknown\n"
            "00030-0005C code\n0005D-0005F unknown\n00060-00061 code\n00062-00063 unknown\n"
            "00064-00065 code\n00066-00067 unknown\n00068-00069 code\n0006A-0006F unknown\n"
            "00070-00076 code\n00077-0009F unknown\n000A0-000A6 code\n000A7-000FF unknown\n"
            "00100-0010A code\n0010B-0013F unknown\n00140-00143 code\n00144-0017F unknown\n"
            "00180-0018A code\n0018B-0020F unknown\n00210-0021F object\n00220-0023F unknown\n"
            "00240-00258 object\n00259-0025F code\n00260-00264 object\n00265-0029F unknown\n"
            "002A0-002A4 object\n002A5-002AE code\n002AF-002FF unknown\n");
  EXPECT_EQ(starts_of(flow),
            "00000 SUB_00000\n0000F SUB_0000F\n00030 L_00030\n00037\n0003B\n00041\n00044\n00047\n0004A\n"
            "0004D\n00052\n00057\n00060 L_00060\n00064 L_00064\n00068 L_00068\n00070 L_00070\n"
            "000A0 L_000A0\n00100 SUB_00100\n00107\n00140 SUB_00140\n00180 SUB_00180\n00187\n"
            "00259 SUB_00259\n002A5 SUB_002A5\n002A8\n002AB\n");
  EXPECT_EQ(26, flow.instructions());
  EXPECT_EQ(4, flow.objects());  // the string, the program, its code object, the primitive
  EXPECT_EQ(6, flow.labels());
  EXPECT_EQ(flow.nibbles_of(NibbleClass::UNKNOWN) + flow.nibbles_of(NibbleClass::OBJECT) +
                flow.nibbles_of(NibbleClass::INSTRUCTION) + flow.nibbles_of(NibbleClass::INSIDE),
            FLOW_FIXTURE_NIBBLES);
  EXPECT_EQ(0x10 + 0x19 + 5 + 5, flow.nibbles_of(NibbleClass::OBJECT));
}

TEST(Flow, RoutinesBranchesAndWhatTheFlowCouldNotFollow) {
  const std::string digits = flow_fixture_digits();
  FlowAnalysis flow = analyse(digits);
  std::string routines;
  for (const Routine& r : flow.routines())
    routines += hex5(r.start) + " " + hex5(r.named_at) + " " + hex5(r.first) + "-" + hex5(r.end) + " " +
                std::to_string(r.instructions) + "\n";
  // The reset vector's routine holds what its GOTO and conditional jumps
  // reach, not what it calls; a code object's and a primitive's routine
  // is named by its object.
  EXPECT_EQ(routines,
            "00000 00000 00000-000A7 16\n0000F 0000F 0000F-00011 1\n00100 00100 00100-0010B 2\n"
            "00140 00140 00140-00144 1\n00180 00180 00180-0018B 2\n00259 0024F 00259-00260 1\n"
            "002A5 002A0 002A5-002AF 3\n");

  EXPECT_TRUE(flow.is_called(0x100));
  EXPECT_TRUE(flow.is_jumped_to(0x100));  // GOVLNG from the code object
  EXPECT_FALSE(flow.is_called(0x060));
  std::string to_named;
  for (const FlowBranch& b : flow.branches_to(0x100))
    to_named += hex5(b.from) + (b.kind == FlowKind::CALL ? " call\n" : " jump\n");
  EXPECT_EQ(to_named, "00030 call\n00259 jump\n");
  EXPECT_EQ(flow.routine_of(0x03D)->start, 0x000);  // inside the GOSUBL
  EXPECT_EQ(flow.routine_of(0x0A2)->start, 0x000);
  EXPECT_EQ(flow.routine_of(0x148), nullptr);

  EXPECT_EQ(flow.computed_jumps(), (std::vector<int32_t>{0x107, 0x140, 0x2AB}));
  ASSERT_EQ(1u, flow.conflicts().size());
  EXPECT_EQ(0x183, flow.conflicts()[0].at);
  EXPECT_EQ(0x187, flow.conflicts()[0].from);
  ASSERT_EQ(1u, flow.outside().size());
  EXPECT_EQ(0x0A0, flow.outside()[0].from);
  EXPECT_EQ(0x80000, flow.outside()[0].to);

  // Pointer fields of the objects: prologs, the program's elements and its
  // end marker; not the digits inside the string.
  for (int32_t a : {0x210, 0x240, 0x245, 0x24A, 0x24F, 0x260, 0x2A0}) EXPECT_TRUE(flow.is_object_pointer(a)) << hex5(a);
  for (int32_t a : {0x21A, 0x254, 0x100, 0x148}) EXPECT_FALSE(flow.is_object_pointer(a)) << hex5(a);
}

TEST(Flow, TheWalkedObjectsThatHoldAnAddress) {
  const std::string digits = flow_fixture_digits();
  FlowAnalysis flow = analyse(digits);
  // The program holds its elements, the code object inside it and that
  // object's code, up to its end marker; nothing holds the nibbles between
  // the objects, or the small constant's look-alike primitive.
  const std::pair<int32_t, std::vector<int32_t>> cases[] = {
      {0x210, {0x210}}, {0x21F, {0x210}}, {0x220, {}},    {0x23F, {}},     {0x240, {0x240}},
      {0x24F, {0x240}}, {0x25A, {0x240}}, {0x264, {0x240}}, {0x265, {}},   {0x2A0, {0x2A0}},
      {0x2A4, {0x2A0}}, {0x2A5, {}},      {0x020, {}},      {0x000, {}},   {0x2FF, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, flow.objects_holding(c.first)) << hex5(c.first);

  // The code object walked from its name before the program that holds
  // it, which only a pointer met later leads to: both hold its code, the
  // inner first.
  std::string nested = digits;
  nested.replace(0x2C0, 15, "D9D20" "04200" "B2130");  // :: PTR 00240 ;
  FlowAnalysis again = analyse_flow({nested, {0x0024F, 0x002C0}});
  EXPECT_EQ((std::vector<int32_t>{0x24F, 0x240}), again.objects_holding(0x254));
  EXPECT_EQ((std::vector<int32_t>{0x240}), again.objects_holding(0x245));
  EXPECT_EQ((std::vector<int32_t>{0x2C0}), again.objects_holding(0x2C5));
  EXPECT_EQ(4, again.objects());  // the two programs, the code object, the primitive: each once
}

TEST(Flow, AnObjectThatIsNotWholeLeadsNowhere) {
  // Without its end marker the program runs to the end of the image: it is
  // no object, and its code object is no code. The primitive it points to
  // is still found in the ground left unknown, as a primitive nothing
  // leads to.
  std::string digits = flow_fixture_digits();
  digits.replace(0x260, 5, "00000");
  FlowAnalysis flow = analyse(digits);
  for (int32_t a : {0x240, 0x24F, 0x259}) EXPECT_EQ(NibbleClass::UNKNOWN, flow.class_at(a)) << hex5(a);
  EXPECT_EQ(NibbleClass::OBJECT, flow.class_at(0x2A0));
  EXPECT_EQ(NibbleClass::INSTRUCTION, flow.class_at(0x2A5));
  EXPECT_EQ(2, flow.objects());  // the string and the primitive
  EXPECT_TRUE(flow.objects_holding(0x245).empty());
  EXPECT_EQ((std::vector<int32_t>{0x2A0}), flow.objects_holding(0x2A4));
}

TEST(Flow, CodeThatRunsIntoAnObject) {
  // The GOVLNG at 0A0 sent to the code just before the string at 210: an
  // instruction that falls through onto the object's prolog, and one that
  // would cover it, are conflicts; a GOC or GONC just before it is a jump
  // that the code knows it takes, and no conflict; the string stays an
  // object.
  struct Case {
    int32_t at;
    const char* code;
    std::vector<std::pair<int32_t, int32_t>> conflicts;  // beyond the fixture's own
  };
  const Case cases[] = {
      {0x20E, "D8", {{0x210, 0x20E}}},       // B=A A, then the prolog
      {0x20E, "34", {{0x20E, 0x0A0}}},       // LC(5) whose digits are the prolog
      {0x20D, "52F", {}},                    // GONC 00200, the zeros there RTNSXM
      {0x20D, "42F", {}},                    // GOC 00200
      {0x20B, "8A82F", {{0x210, 0x20B}}},    // ?A=0 A / GOYES 00200: it may fall through
      {0x209, "D8" "54F", {}},               // B=A A, then GONC 00200
  };
  for (const Case& c : cases) {
    std::string digits = flow_fixture_digits();
    char jump[8];
    std::snprintf(jump, sizeof jump, "8D%c%c%c00", "0123456789ABCDEF"[c.at & 15], "0123456789ABCDEF"[c.at >> 4 & 15],
                  "0123456789ABCDEF"[c.at >> 8 & 15]);
    digits.replace(0x0A0, 7, jump);  // GOVLNG c.at
    digits.replace(static_cast<size_t>(c.at), std::strlen(c.code), c.code);
    FlowAnalysis flow = analyse(digits);
    std::vector<std::pair<int32_t, int32_t>> conflicts, want = {{0x183, 0x187}};
    want.insert(want.end(), c.conflicts.begin(), c.conflicts.end());
    for (const FlowConflict& k : flow.conflicts()) conflicts.push_back({k.at, k.from});
    EXPECT_EQ(conflicts, want) << c.code;
    for (int32_t a = 0x210; a < 0x220; ++a) EXPECT_EQ(NibbleClass::OBJECT, flow.class_at(a)) << c.code << " " << hex5(a);
    EXPECT_TRUE(flow.outside().empty());
    // The carry jumps lead to their target.
    if (c.conflicts.empty()) {
      EXPECT_EQ(NibbleClass::INSTRUCTION, flow.class_at(0x200)) << c.code;
    }
  }
}

TEST(Flow, LabelsAsTyped) {
  const std::string digits = flow_fixture_digits();
  FlowAnalysis flow = analyse(digits);
  const std::pair<const char*, int32_t> cases[] = {
      {"SUB_00140", 0x140}, {"L_00060", 0x060}, {"SUB_00259", 0x259},
      {"L_00140", -1},      // a routine's label is SUB_
      {"SUB_00060", -1},    // and a jump target's L_
      {"SUB_00037", -1},    // no branch goes there
      {"SUB_00183", -1},    // inside an instruction
      {"SUB_0014", -1},     {"SUB_000140", -1}, {"sub_00140", -1}, {"SUB_0014G", -1}, {"L_", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, flow.label_address(c.first)) << c.first;
}

TEST(Flow, EmptyAndTinyImages) {
  for (const char* digits : {"", "0", "6F2", "8D00008"}) {
    FlowAnalysis flow = analyse(digits);
    EXPECT_EQ(static_cast<int32_t>(std::strlen(digits)), flow.size());
    EXPECT_EQ(flow.size() >= 7 ? 1 : 0, flow.instructions()) << digits;
  }
}

}  // namespace

namespace {

const std::vector<int32_t> WHOLE_NAMED = {0x00002, 0x01000, 0x01020, 0x0102A, 0x01140};

TEST(Flow, WhatTheCodeAndTheObjectsLeadTo) {
  const std::string digits = flow_whole_digits();
  FlowAnalysis flow = analyse_flow({digits, WHOLE_NAMED});
  // The data after the call to 00400 (at 006) and after the GOTOs at 0130E
  // stays unknown, as do the table at 01200 and the two look-alike
  // primitives at 01180 and 011A0; the prologs' code at 02911 and 02A2C,
  // the primitives at 01100 and 01400 and the RPL after the call at 01320
  // are found.
  EXPECT_EQ(runs_of(flow),
            "00000-00005 code\n00006-0000E unknown\n0000F-0001E code\n0001F-003FF unknown\n"
            "00400-0040E code\n0040F-004FF unknown\n00500-0050B code\n0050C-005FF unknown\n"
            "00600-0060E code\n0060F-00FFF unknown\n01000-0100B object\n0100C-0101F unknown\n"
            "01020-01033 object\n01034-010FF unknown\n01100-01104 object\n01105-01108 code\n"
            "01109-0113F unknown\n01140-01144 object\n01145-01146 code\n01147-012FF unknown\n"
            "01300-0130D code\n0130E-0131F unknown\n01320-01326 code\n01327-01330 object\n"
            "01331-0133F unknown\n01340-01341 code\n01342-0135F unknown\n01360-01361 code\n"
            "01362-013FF unknown\n01400-01404 object\n01405-01408 code\n01409-02910 unknown\n"
            "02911-0291A code\n0291B-02A2B unknown\n02A2C-02A35 code\n02A36-02FFF unknown\n");
  // The name of the constant at 002 starts no routine; the table's and the
  // GOTOs' targets are jumped to.
  EXPECT_EQ(starts_of(flow),
            "00000 SUB_00000\n00002\n0000F SUB_0000F\n00011 L_00011\n00018\n0001B\n"
            "00400 SUB_00400\n00402\n00405\n00408\n00500 SUB_00500\n00502\n00504\n00506\n00508\n"
            "00600 SUB_00600\n00602\n00605\n00608\n0060B\n01105 SUB_01105\n01107\n01145 SUB_01145\n"
            "01300 SUB_01300\n01306\n0130A\n01320 SUB_01320\n01340 L_01340\n01360 L_01360\n"
            "01405 SUB_01405\n01407\n02911 SUB_02911\n02914\n02917\n02A2C SUB_02A2C\n02A2F\n02A32\n");
  std::string routines;
  for (const Routine& r : flow.routines())
    routines += hex5(r.start) + " " + hex5(r.named_at) + " " + hex5(r.first) + "-" + hex5(r.end) + " " +
                std::to_string(r.instructions) + "\n";
  // The reset routine ends at the call that does not come back; the code
  // that 00400 jumps back to is its own; the GOTOs after the call at
  // 01300 are the caller's.
  EXPECT_EQ(routines,
            "00000 00000 00000-00006 2\n0000F 0000F 0000F-00011 1\n00400 00400 00011-0040F 7\n"
            "00500 00500 00500-0050C 5\n00600 00600 00600-0060F 5\n01105 01100 01105-01109 2\n"
            "01145 01140 01145-01147 1\n01300 01300 01300-01362 5\n01320 01320 01320-01327 1\n"
            "01405 01400 01405-01409 2\n02911 02911 02911-0291B 3\n02A2C 02A2C 02A2C-02A36 3\n");
  std::string tables;
  for (const FlowTable& t : flow.tables())
    tables += hex5(t.at) + " " + hex5(t.from) + " " + std::to_string(t.entry) + "x" + std::to_string(t.count) + "\n";
  EXPECT_EQ(tables, "01200 0001B 5x2\n01306 01300 4x2\n");
  EXPECT_EQ(flow.no_return(), (std::vector<int32_t>{0x400, 0x500, 0x600}));
  ASSERT_EQ(1u, flow.conflicts().size());
  EXPECT_EQ(0x102A, flow.conflicts()[0].at);
  EXPECT_EQ(0x1020, flow.conflicts()[0].from);
  EXPECT_EQ(ConflictKind::OBJECTS_OVERLAP, flow.conflicts()[0].kind);
  // The objects: the two strings, the system binary, the three primitives.
  EXPECT_EQ(6, flow.objects());
  EXPECT_EQ((std::vector<int32_t>{0x1400}), flow.objects_holding(0x1402));
  EXPECT_EQ(12065, flow.zero_fill());
}

TEST(Flow, WhatLooksLikeCodeAndWhatDoesNot) {
  // Changed one at a time, each piece of the second image stops leading
  // where it led: the seed, table or call is no longer believed.
  struct Case {
    const char* why;
    int at;
    const char* digits;
    int32_t address;  // no longer code
  };
  const Case cases[] = {
      {"a primitive whose code runs into R5=A", 0x01105, "105", 0x01105},
      {"a primitive whose code begins with zeros", 0x01105, "00", 0x01105},
      {"a prolog whose code is R6=A", 0x02A2C, "106", 0x02A2C},
      {"a table entry below 00201", 0x01205, "00100", 0x01320},
      {"a call that pushes before it pops comes back", 0x00500, "06", 0x0130A},
      {"GOTOs whose target is no code", 0x01340, "105", 0x01306},
  };
  for (const Case& c : cases) {
    std::string digits = flow_whole_digits();
    digits.replace(static_cast<size_t>(c.at), std::strlen(c.digits), c.digits);
    FlowAnalysis flow = analyse_flow({digits, WHOLE_NAMED});
    EXPECT_NE(NibbleClass::INSTRUCTION, flow.class_at(c.address)) << c.why;
  }
}
}  // namespace

namespace {

TEST(Flow, TheWordsThatAProgramRunsAreCode) {
  // An element of a program that is no object of a known kind is run by
  // the jump to the word it points to; the element after a primitive that
  // reads it, and an element of a list, are data.
  struct Case {
    const char* why;
    const char* program;  // the elements after the prolog
    std::vector<int32_t> code, not_code;
  };
  const Case cases[] = {
      {"the element after the reading primitive is its data", "00300" "00400" "04300" "B2130", {0x600}, {0x700, 0x780}},
      {"the primitive before the first word", "00400" "00300" "04300" "B2130", {0x700}, {0x600, 0x780}},
      {"a word that points to zeros leads nowhere", "00300" "08300" "B2130", {0x600}, {0x700, 0x750, 0x780}},
  };
  for (const Case& c : cases) {
    std::string digits = flow_run_digits();
    digits.replace(FLOW_RUN_PROGRAM + 5, std::strlen(c.program), c.program);
    FlowAnalysis flow = analyse_flow({digits, {FLOW_RUN_PROGRAM, 0x240}});
    for (int32_t a : c.code) {
      EXPECT_EQ(NibbleClass::INSTRUCTION, flow.class_at(a)) << c.why << " " << hex5(a);
      EXPECT_EQ("SUB_" + hex5(a), flow.label(a)) << c.why;
    }
    for (int32_t a : c.not_code) EXPECT_EQ(NibbleClass::UNKNOWN, flow.class_at(a)) << c.why << " " << hex5(a);
    EXPECT_EQ(NibbleClass::INSTRUCTION, flow.class_at(0x405)) << c.why;
    EXPECT_TRUE(flow.conflicts().empty()) << c.why;
  }
}

}  // namespace

namespace {

TEST(Flow, TheObjectsThatFollowAWalkedOne) {
  // Each object that begins where a walked one ends, and is whole, is
  // walked in its turn; a change that breaks the chain leaves the rest
  // unknown.
  struct Case {
    const char* why;
    int at;
    const char* digits;
    std::vector<int32_t> objects, unknown;
  };
  const Case cases[] = {
      {"the chain", 0, "", {0x210, 0x21C, 0x22B}, {0x239}},
      {"a program without its end marker", 0x226, "00000", {0x210}, {0x21C, 0x22B, 0x500}},
      {"a string one nibble shorter ends before the program", 0x215, "60000", {0x210}, {0x21C, 0x22B, 0x500}},
  };
  for (const Case& c : cases) {
    std::string digits = flow_chain_digits();
    digits.replace(static_cast<size_t>(c.at), std::strlen(c.digits), c.digits);
    FlowAnalysis flow = analyse_flow({digits, {0x210}});
    for (int32_t a : c.objects) EXPECT_EQ((std::vector<int32_t>{a}), flow.objects_holding(a)) << c.why << " " << hex5(a);
    for (int32_t a : c.unknown) EXPECT_EQ(NibbleClass::UNKNOWN, flow.class_at(a)) << c.why << " " << hex5(a);
    bool chained = c.objects.size() == 3;
    EXPECT_EQ(chained ? NibbleClass::INSTRUCTION : NibbleClass::UNKNOWN, flow.class_at(0x500)) << c.why;
    EXPECT_EQ(static_cast<int32_t>(c.objects.size()), flow.objects()) << c.why;
    EXPECT_TRUE(flow.conflicts().empty()) << c.why;
  }
}

}  // namespace
