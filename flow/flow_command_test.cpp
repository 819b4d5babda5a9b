#include "flow/flow_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "disasm/xref.h"
#include "entries/entries.h"
#include "flow/flow_fixture.h"
#include "libraries/library_fixture.h"
#include "platform/console.h"
#include "platform/json.h"
#include "tests/support/test_support.h"
#include "workspace/workspace.h"

namespace {

#define POINTER "                    PTR =NAMED             ; "

class FlowCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file("ROM.BIN", rom_bytes_of(flow_fixture_digits()));
    write_file("ENTR48.ADD", FLOW_FIXTURE_SUPPORTED);
    write_file("UENTR48.ADD", FLOW_FIXTURE_UNSUPPORTED);
    start_capture();
    workspace_.open_image("ROM.BIN");
    workspace_.load_entries("ENTR48", TABLE_SUPPORTED);
    workspace_.load_entries("UENTR48", TABLE_UNSUPPORTED);
    take_capture();
  }

  std::string f(int32_t address) {
    feed_input("");
    start_capture();
    flow_command(workspace_, address);
    return take_capture();
  }

  ScopedTempDir dir_;
  Workspace workspace_;
};

TEST_F(FlowCommand, SummaryCountsAndListsTheConflicts) {
  feed_input("");
  start_capture();
  flow_summary(workspace_);
  EXPECT_EQ(take_capture(),
            "Analyse du flot : 768 quartets\n"
            "Instructions atteintes : 26 (114 quartets, 14,8 %)\n"
            "Routines : 7\n"
            "Étiquettes : 6\n"
            "Objets RPL : 4 (51 quartets, 6,6 %)\n"
            "Bibliothèques : 0 (0 objets de commandes)\n"
            "Sauts calculés : 3\n"
            "Tables de sauts : 0\n"
            "Appels sans retour : 0\n"
            "Branches hors de l'image : 1\n"
            "Quartets inconnus : 74 (9,6 %)\n"
            "Remplissage de zéros : 529 quartets (68,9 %)\n"
            "Conflits : 1\n"
            "  00183 depuis 00187 : le milieu d'une instruction\n");
}

TEST_F(FlowCommand, TheRoutineThatHoldsAnAddress) {
  const char* const RESET =
      "Routine SUB_00000 : 00000-000A6, 16 instructions\n"
      "Appelée par : 0\n"
      "Appelle : 4\n"
      "  00030  appel      =NAMED\n"
      "  00037  appel      SUB_00140\n"
      "  0003B  appel      SUB_00180\n"
      "  000A0  saut       80000\n"
      "Sauts calculés : 0\n";
  const std::pair<int32_t, const char*> cases[] = {
      {0x000, RESET},
      {0x0A2, RESET},  // inside its last instruction, reached by jumps
      {0x100,
       "Routine =NAMED : 00100-0010A, 2 instructions\n"
       "Appelée par : 2\n"
       "  00030  appel      SUB_00000+30\n"
       "  00259  saut       SUB_00259\n"
       "Appelle : 0\n"
       "Sauts calculés : 1\n"
       "  00107\n"},
      {0x140,
       "Routine SUB_00140 : 00140-00143, 1 instruction\n"
       "Appelée par : 1\n"
       "  00037  appel      SUB_00000+37\n"
       "Appelle : 0\n"
       "Sauts calculés : 1\n"
       "  00140\n"},
      {0x189,
       "Routine SUB_00180 : 00180-0018A, 2 instructions\n"
       "Appelée par : 1\n"
       "  0003B  appel      SUB_00000+3B\n"
       "Appelle : 0\n"
       "Sauts calculés : 0\n"},
      {0x25B,  // the code of the program's code object
       "Routine SUB_00259 : 00259-0025F, 1 instruction\n"
       "Appelée par : 0\n"
       "Appelle : 1\n"
       "  00259  saut       =NAMED\n"
       "Sauts calculés : 0\n"},
      {0x2A5,
       "Routine SUB_002A5 : 002A5-002AE, 3 instructions\n"
       "Appelée par : 0\n"
       "Appelle : 0\n"
       "Sauts calculés : 1\n"
       "  002AB\n"},
      {0x148, "Pas de routine à 00148 : quartet inconnu\n"},
      {0x160, "Pas de routine à 00160 : quartet inconnu\n"},
      {0x215, "Pas de routine à 00215 : dans l'objet =STR (00210)\n"},
      {0x24C, "Pas de routine à 0024C : dans l'objet =PROG (00240)\n"},
      {0x2A0, "Routine SUB_002A5 : 002A5-002AE, 3 instructions\n"  // a primitive: its code
              "Appelée par : 0\n"
              "Appelle : 0\n"
              "Sauts calculés : 1\n"
              "  002AB\n"},
      {0x300, "Pas de routine à 00300 : hors de l'image analysée\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(f(c.first), c.second) << std::hex << c.first;
}

TEST_F(FlowCommand, NamesAndContexts) {
  const FlowAnalysis& flow = workspace_flow(workspace_);
  const std::pair<int32_t, const char*> names[] = {
      {0x100, "=NAMED"}, {0x020, "_SMALL"}, {0x140, "SUB_00140"}, {0x060, "L_00060"}, {0x037, ""}, {0x160, "=VIAPC"},
  };
  for (const auto& n : names) EXPECT_EQ(flow_name(flow, workspace_.names(), n.first), n.second);
  // The context is the routine's start, not the nearest name below: the
  // small constant at 020 names no routine.
  const std::pair<int32_t, const char*> contexts[] = {
      {0x030, "SUB_00000+30"}, {0x000, "SUB_00000"}, {0x107, "=NAMED+7"}, {0x2AB, "SUB_002A5+6"}, {0x148, ""},
      {0x245, ""},
  };
  for (const auto& c : contexts) EXPECT_EQ(routine_context(flow, workspace_.names(), c.first), c.second);
  EXPECT_EQ(&flow, &workspace_flow(workspace_));  // computed once
}

}  // namespace

namespace {

// X on NAMED: with the analysis, the GOSBVL at 030 that the listing from 0
// misses (it falls out of step at 02F) is found, the one decoded from the
// data at 148 and the pointers outside objects are marked, and the context
// of code is its routine. Without it, X is as it has always been.
TEST_F(FlowCommand, XWithTheAnalysis) {
  FlowCodeMap map(workspace_);
  feed_input("");
  start_capture();
  xref_command(Listing{workspace_, true, &map}, 0x100);
  EXPECT_EQ(take_capture(),
            "00024" POINTER "_SMALL+4 ?\n"
            "L_00030:\n"
            "00030 8F00100            GOSBVL =NAMED          ; SUB_00000+30\n"
            "0005F" POINTER "_SMALL+3F ?\n"
            "00063" POINTER "_SMALL+43 ?\n"
            "00067" POINTER "_SMALL+47 ?\n"
            "00148 8F00100            GOSBVL =NAMED          ; =NAMED+48 ?\n"
            "0021A" POINTER "=STR+A ?\n"
            "0024A" POINTER "=PROG+A\n"
            "SUB_00259:\n"
            "00259 8D00100            GOVLNG =NAMED          ; SUB_00259\n"
            "9 références : 3 dans le code, 6 pointeurs, 6 non prouvées (?)\n");
  feed_input("");
  start_capture();
  xref_command(Listing{workspace_, false}, 0x100);
  EXPECT_EQ(take_capture(),
            "00024" POINTER "_SMALL+4\n"
            "00032" POINTER "_SMALL+12\n"
            "0005F" POINTER "_SMALL+3F\n"
            "00063" POINTER "_SMALL+43\n"
            "00067" POINTER "_SMALL+47\n"
            "0014A" POINTER "=NAMED+4A\n"
            "0021A" POINTER "=STR+A\n"
            "0024A" POINTER "=PROG+A\n"
            "00259 8D00100            GOVLNG =NAMED          ; =PROG+19\n"
            "9 références : 1 dans le code, 8 pointeurs\n");
}

// With the analysis, D -l names unnamed targets and falls in step with the
// analysed code: the listing from 020 decodes 02F as CLRST over the first
// nibble of the GOSBVL at 030, and goes on at 030.
TEST_F(FlowCommand, ListingWithTheAnalysis) {
  FlowCodeMap map(workspace_);
  feed_input("");
  start_capture();
  disassemble_pages(Listing{workspace_, true, &map}, 0x2D, 0x3B);
  EXPECT_EQ(take_capture(),
            "0002D 00                 RTNSXM\n"
            "0002F 08                 CLRST\n"
            "L_00030:\n"
            "00030 8F00100            GOSBVL =NAMED        \n"
            "00037 7501               GOSUB  SUB_00140\n");
  // Without it, D -l is the listing from the address it is given.
  feed_input("");
  start_capture();
  disassemble_pages(Listing{workspace_, true}, 0x2D, 0x35);
  EXPECT_EQ(take_capture(),
            "0002D 00                 RTNSXM\n"
            "0002F 08                 CLRST\n"
            "00031 F0                 ASL    A\n"
            "00033 01                 RTN\n");
}

}  // namespace

namespace {

// The second fixture, with the user's name on the code of the named
// primitive PRIM.
class FlowWhole : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file("ROM.BIN", rom_bytes_of(flow_whole_digits()));
    write_file("ENTR48.ADD", FLOW_WHOLE_SUPPORTED);
    write_file("UENTR48.ADD", "");
    write_file("ROM.BIN.notes", "01145\tPrimCode\n");
    start_capture();
    workspace_.open_image("ROM.BIN");
    workspace_.load_entries("ENTR48", TABLE_SUPPORTED);
    workspace_.load_entries("UENTR48", TABLE_UNSUPPORTED);
    workspace_.load_notes("ROM.BIN.notes");
    take_capture();
  }

  std::string run(void (*command)(const Workspace&, int32_t), int32_t address, bool json) {
    set_json_output(json);
    feed_input("");
    start_capture();
    command(workspace_, address);
    std::string out = take_capture();
    set_json_output(false);
    return out;
  }

  ScopedTempDir dir_;
  Workspace workspace_;
};

void summary_of(const Workspace& workspace, int32_t) { flow_summary(workspace); }

TEST_F(FlowWhole, SummaryListsTablesCallsWithoutReturnAndConflicts) {
  EXPECT_EQ(run(summary_of, 0, false),
            "Analyse du flot : 12288 quartets\n"
            "Instructions atteintes : 37 (119 quartets, 1,0 %)\n"
            "Routines : 12\n"
            "Étiquettes : 3\n"
            "Objets RPL : 6 (57 quartets, 0,5 %)\n"
            "Bibliothèques : 0 (0 objets de commandes)\n"
            "Sauts calculés : 5\n"
            "Tables de sauts : 2\n"
            "  01200  2 × 5 quartets, lue en 0001B\n"
            "  01306  2 × 4 quartets, lue en 01300\n"
            "Appels sans retour : 3\n"
            "  00400  SUB_00400\n"
            "  00500  SUB_00500\n"
            "  00600  SUB_00600\n"
            "Branches hors de l'image : 0\n"
            "Quartets inconnus : 47 (0,4 %)\n"
            "Remplissage de zéros : 12065 quartets (98,2 %)\n"
            "Conflits : 1\n"
            "  0102A : chevauche l'objet 01020\n");
  EXPECT_EQ(run(summary_of, 0, true),
            "{\"type\":\"analysis\",\"nibbles\":12288,\"instructions\":37,\"code_nibbles\":119,\"routines\":12,"
            "\"labels\":3,\"objects\":6,\"object_nibbles\":57,\"libraries\":0,\"command_objects\":0,\"computed_jumps\":5,"
            "\"tables\":[{\"address\":\"01200\",\"from\":\"0001B\",\"entry\":5,\"count\":2},"
            "{\"address\":\"01306\",\"from\":\"01300\",\"entry\":4,\"count\":2}],"
            "\"no_return\":[{\"address\":\"00400\",\"name\":\"SUB_00400\"},{\"address\":\"00500\",\"name\":\"SUB_00500\"},"
            "{\"address\":\"00600\",\"name\":\"SUB_00600\"}],\"outside\":0,\"unknown_nibbles\":47,"
            "\"zero_fill_nibbles\":12065,\"conflicts\":[{\"at\":\"0102A\",\"from\":\"01020\",\"kind\":\"objects overlap\"}]}\n");
}

// A name of a routine without return, and of the object that holds an
// address outside any routine (a first name for STR's address), shows
// escaped in the text and whole, in the records' one form, in the
// analysis's record and in F's note.
TEST_F(FlowWhole, RoutineWithoutReturnByItsNameInEachForm) {
  write_file("ENTR48.ADD", "=S\xC2\x9BTR EQU #01000\r\n" + std::string(FLOW_WHOLE_SUPPORTED) +
                               "\r\n=NO\xC2\x9B" "RET\xFF EQU #00500\r\n");
  start_capture();
  workspace_.load_entries("ENTR48", TABLE_SUPPORTED);
  take_capture();
  const struct {
    void (*command)(const Workspace&, int32_t);
    int32_t address;
    bool json;
    const char* shown;
  } cases[] = {
      {summary_of, 0, false, "  00500  =NO\\9BRET\\FF\n"},
      {summary_of, 0, true, "{\"address\":\"00500\",\"name\":\"=NO\\u009BRET\\uFFFD\"}"},
      {flow_command, 0x01006, false, "Pas de routine à 01006 : dans l'objet =S\\9BTR (01000)\n"},
      // The note's text is the line as F shows it; its name is the record's.
      {flow_command, 0x01006, true,
       "{\"type\":\"note\",\"text\":\"Pas de routine à 01006 : dans l'objet =S\\\\9BTR (01000)\",\"object\":\"01000\","
       "\"object_name\":\"=S\\u009BTR\"}\n"},
  };
  for (const auto& c : cases)
    EXPECT_NE(std::string::npos, run(c.command, c.address, c.json).find(c.shown)) << c.shown;
}

TEST_F(FlowWhole, RoutinesObjectsAndTheUsersName) {
  const char* const PRIM =
      "Routine ~PrimCode : 01145-01146, 1 instruction\n"
      "Appelée par : 0\n"
      "Appelle : 0\n"
      "Sauts calculés : 0\n";
  const std::pair<int32_t, const char*> cases[] = {
      // The user's name of the code wins over the primitive's, on the
      // primitive and on its code.
      {0x01140, PRIM},
      {0x01145, PRIM},
      // The constant's name inside the reset code splits nothing.
      {0x00002,
       "Routine SUB_00000 : 00000-00005, 2 instructions\n"
       "Appelée par : 0\n"
       "Appelle : 1\n"
       "  00002  appel      SUB_00400\n"
       "Sauts calculés : 0\n"},
      {0x01300,
       "Routine SUB_01300 : 01300-01361, 5 instructions\n"
       "Appelée par : 1\n"
       "  0001B  saut       SUB_00400-3E5\n"
       "Appelle : 1\n"
       "  01300  appel      SUB_00500\n"
       "Sauts calculés : 0\n"},
      {0x01205, "Pas de routine à 01205 : table de sauts\n"},
      {0x0102C, "Pas de routine à 0102C : dans l'objet =BIN (0102A)\n"},
      {0x01006, "Pas de routine à 01006 : dans l'objet =STR (01000)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(flow_command, c.first, false), c.second) << std::hex << c.first;
  EXPECT_EQ(run(flow_command, 0x01006, true),
            "{\"type\":\"note\",\"text\":\"Pas de routine à 01006 : dans l'objet =STR (01000)\",\"object\":\"01000\","
            "\"object_name\":\"=STR\"}\n");
  EXPECT_EQ(run(flow_command, 0x01145, true),
            "{\"type\":\"routine\",\"address\":\"01145\",\"name\":\"~PrimCode\",\"start\":\"01145\",\"first\":\"01145\","
            "\"last\":\"01146\",\"instructions\":1,\"callers\":[],\"calls\":[],\"computed_jumps\":[]}\n");
  const FlowAnalysis& flow = workspace_flow(workspace_);
  EXPECT_EQ("~PrimCode", routine_context(flow, workspace_.names(), 0x01145));
  EXPECT_EQ("=PRIM", flow_name(flow, workspace_.names(), 0x01140));
}

}  // namespace

namespace {

// X on NAMED as the monitor runs it: the references come from the
// analysis with or without labels, and only the analysis proves any: the
// calls in analysed code and the element of the walked program; the
// GOSBVL decoded from the data at 148 and the pointers in unknown ground
// are not proven, in the text (" ?") and in JSON ("proven").
TEST_F(FlowCommand, XFromTheAnalysisWithAndWithoutLabels) {
  FlowCodeMap map(workspace_);
  auto x = [&](bool labels, bool json) {
    set_json_output(json);
    feed_input("");
    start_capture();
    xref_command(Listing{workspace_, labels, labels ? &map : nullptr}, 0x100, &map);
    set_json_output(false);
    return take_capture();
  };
  const std::string with_labels = x(true, false), without = x(false, false);
  EXPECT_EQ(without,
            "00024" POINTER "_SMALL+4 ?\n"
            "00030 8F00100            GOSBVL =NAMED          ; SUB_00000+30\n"
            "0005F" POINTER "_SMALL+3F ?\n"
            "00063" POINTER "_SMALL+43 ?\n"
            "00067" POINTER "_SMALL+47 ?\n"
            "00148 8F00100            GOSBVL =NAMED          ; =NAMED+48 ?\n"
            "0021A" POINTER "=STR+A ?\n"
            "0024A" POINTER "=PROG+A\n"
            "00259 8D00100            GOVLNG =NAMED          ; SUB_00259\n"
            "9 références : 3 dans le code, 6 pointeurs, 6 non prouvées (?)\n");
  // With labels, the same references, each label on its line before.
  std::string unlabelled;
  for (size_t at = 0; at < with_labels.size();) {
    size_t end = with_labels.find('\n', at) + 1;
    std::string line = with_labels.substr(at, end - at);
    if (line.rfind("L_", 0) != 0 && line.rfind("SUB_", 0) != 0) unlabelled += line;
    at = end;
  }
  EXPECT_EQ(unlabelled, without);
  EXPECT_NE(with_labels, without);

  const std::pair<const char*, const char*> records[] = {
      {"00024", "false"}, {"00030", "true"},  {"0005F", "false"}, {"00063", "false"}, {"00067", "false"},
      {"00148", "false"}, {"0021A", "false"}, {"0024A", "true"},  {"00259", "true"},
  };
  for (bool labels : {false, true}) {
    const std::string json = x(labels, true);
    std::string want, got;
    for (const auto& r : records) want += std::string(r.first) + " " + r.second + "\n";
    for (size_t at = 0; (at = json.find("{\"type\":\"reference\"", at)) != std::string::npos; ++at) {
      size_t address = json.find("\"address\":\"", at) + 11, proven = json.find("\"proven\":", at) + 9;
      got += json.substr(address, 5) + " " + json.substr(proven, json[proven] == 't' ? 4 : 5) + "\n";
    }
    EXPECT_EQ(got, want) << labels;
  }
}

}  // namespace

namespace {

// The image of the libraries: their commands are reached only through the
// libraries' link tables.
class FlowLibraries : public ::testing::Test {
 protected:
  void open(const std::string& digits) {
    write_file("ROM.BIN", rom_bytes_of(digits));
    write_file("ENTR48.ADD", LIBRARY_FIXTURE_SUPPORTED);
    write_file("UENTR48.ADD", "");
    start_capture();
    workspace_ = std::make_unique<Workspace>();
    workspace_->open_image("ROM.BIN");
    workspace_->load_entries("ENTR48", TABLE_SUPPORTED);
    workspace_->load_entries("UENTR48", TABLE_UNSUPPORTED);
    take_capture();
  }
  std::string run(void (*command)(const Workspace&, int32_t), int32_t address, bool json = false) {
    set_json_output(json);
    feed_input("");
    start_capture();
    command(*workspace_, address);
    std::string out = take_capture();
    set_json_output(false);
    return out;
  }
  static void summary(const Workspace& workspace, int32_t) { flow_summary(workspace); }
  static std::string line_of(const std::string& text, const std::string& head) {
    size_t at = text.find(head);
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
  }

  ScopedTempDir dir_;
  std::unique_ptr<Workspace> workspace_;
};

TEST_F(FlowLibraries, TheSummaryCountsTheLibrariesAndTheFlowReachesTheirCommands) {
  open(library_fixture_digits());
  EXPECT_EQ(line_of(run(summary, 0), "Bibliothèques"), "Bibliothèques : 2 (3 objets de commandes)");
  EXPECT_NE(run(summary, 0, true).find("\"libraries\":2,\"command_objects\":3,"), std::string::npos);
  EXPECT_EQ(run(flow_command, FIXTURE_FIRST + 10),
            "Routine SUB_0032A : 0032A-0032B, 1 instruction\n"
            "Appelée par : 0\n"
            "Appelle : 0\n"
            "Sauts calculés : 0\n");
  EXPECT_EQ(run(flow_command, FIXTURE_TWO + 5), "Pas de routine à 00345 : dans l'objet 00340\n");
  EXPECT_EQ(run(flow_command, FIXTURE_BUILTIN_CMD), "Pas de routine à 00160 : dans l'objet 00160\n");

  // Without the link tables nothing leads there: the code object's code
  // and the programs are unknown, though the ROMPTR of CALLER still names
  // the command.
  std::string digits = library_fixture_digits();
  fixture_put(digits, FIXTURE_LINKS + 10, fixture_field(0, 10));
  fixture_put(digits, FIXTURE_BUILTIN_LINKS + 10, fixture_field(0, 5));
  open(digits);
  EXPECT_EQ(line_of(run(summary, 0), "Bibliothèques"), "Bibliothèques : 2 (0 objets de commandes)");
  EXPECT_EQ(run(flow_command, FIXTURE_FIRST + 10), "Pas de routine à 0032A : quartet inconnu\n");
  EXPECT_EQ(run(flow_command, FIXTURE_TWO + 5), "Pas de routine à 00345 : quartet inconnu\n");
}

}  // namespace
