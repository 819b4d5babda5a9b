#include <algorithm>
#include <map>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "entries/entries.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

// Both tables from entries texts, with the index files built on the way.
void load_tables(const std::string& supported, const std::string& unsupported) {
  write_file("S.ADD", supported);
  write_file("U.ADD", unsupported);
  start_capture();
  test_workspace().load_entries("S", TABLE_SUPPORTED);
  test_workspace().load_entries("U", TABLE_UNSUPPORTED);
  take_capture();
}

const char SUPPORTED[] =
    "* supported entries\r\n"
    "=ABC EQU #00100\r\n"
    "=TWELVECHARSX EQU #00200\r\n"
    "=FOURTEENCHARS1 EQU #00100\r\n"
    "=THIRTEENCHARS EQU #00300\r\n"
    "=TWENTYCHARACTERSLONG EQU #00400\r\n"
    "=BOTH EQU #00500\r\n"
    "=HIGH EQU #100600\r\n"
    "=ABCD EQU #00A10\r\n"
    "=AB EQU #00A00\r\n"
    "=FIFTEENCHARNAME EQU #00900\r\n"
    "=Case EQU #00800\r\n"
    "=TWICE EQU\r\n"
    "=TWICE EQU #00E00\r\n"
    "=CRLAST\r\n"
    "=CRLAST EQU #00F00\r\n"
    "=SHORT EQU\r\n"
    " #0ABCD\r\n"
    "=SHORTLF EQU\n"
    " #0ABCD\n"
    "=ATEND EQU #00D00";

const char UNSUPPORTED[] =
    "* unsupported entries\r\n"
    "=BOTHU EQU #00500\r\n"
    "=Q EQU #00600\r\n"
    "=UONE EQU #00B00\r\n"
    "=UTWO EQU #00B00\r\n"
    "=ONLYU EQU #00C00\r\n"
    "=ABC EQU #00C10\r\n";

TEST(EntryNamesAt, NamesTexts) {
  ScopedTempDir dir;
  load_tables(SUPPORTED, UNSUPPORTED);
  struct Case {
    int32_t address;
    const char* text;
  };
  const Case cases[] = {
      {0x00100, "ABC          FOURTEENCHARS1 "},  // file order, not sorted by name
      {0x00200, "TWELVECHARSX "},
      {0x00300, "THIRTEENCHARS "},
      {0x00400, "TWENTYCHARACTERS "},
      {0x00500, "BOTH         "},             // the supported name alone
      {0x00600, "_Q            "},            // HIGH differs only above bit 19
      {0x100600, "HIGH         "},
      {0x00B00, "_UONE         UTWO         "},  // one mark for all
      {0x00D00, "ATEND        "},             // last line, no line end
      {0x00C10, "_ABC          "},            // a name of both tables
      {0x00700, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    std::string text = "stale";
    int first = tables_names_at(test_workspace().entries(), c.address, text);
    EXPECT_EQ(c.text, text);
    EXPECT_EQ(c.text[0], first);
  }
  // The worker of one table adds no mark.
  std::string text;
  EXPECT_EQ('B', table_names_at(test_workspace().entries(), 0x500, text, TABLE_UNSUPPORTED));
  EXPECT_EQ("BOTHU        ", text);
}

TEST(EntryNamesAt, ManyNamesAreAllGiven) {
  ScopedTempDir dir;
  std::string entries, expected;
  for (char c = 'A'; c <= 'H'; ++c) {
    std::string name = std::string(19, c) + "X";
    entries += "=" + name + " EQU #01000\r\n";
    expected += name.substr(0, 16) + " ";
  }
  load_tables(entries, "");
  std::string text;
  tables_names_at(test_workspace().entries(), 0x1000, text);
  EXPECT_EQ(8u * 17u, text.size());
  EXPECT_EQ(expected, text);
}

TEST(EntryAtOrBelow, NearestAddressOfEitherTable) {
  ScopedTempDir dir;
  load_tables(SUPPORTED, UNSUPPORTED + std::string("=NOADDR EQU\r\n=NEGATIVE EQU #FFFFFFFF\r\n"));
  struct Case {
    int32_t address;
    int32_t entry;
  };
  const Case cases[] = {
      {0x000FF, -1},     {0x00100, 0x100},    {0x001FF, 0x100},  {0x00650, 0x600},  // unsupported only
      {0x00C0F, 0xC00},  {0x00C10, 0xC10},    {0x0ABCC, 0xF00},  {0xFFFFF, 0xF00},
      {0x100600, 0x100600}, {INT32_MAX, 0x100600}, {-1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.entry, table_entry_at_or_below(test_workspace().entries(), c.address));
  }
  ScopedTempDir empty;  // where no index of the tables above lies
  load_tables("", "");
  EXPECT_EQ(-1, table_entry_at_or_below(test_workspace().entries(), 0x100));
}

TEST(SymbolAddress, Symbols) {
  ScopedTempDir dir;
  load_tables(SUPPORTED, UNSUPPORTED);
  struct Case {
    const char* symbol;
    int32_t address;
  };
  const Case cases[] = {
      {"ABC", 0x100},
      {"=ABC", 0x100},
      {"_ABC", 0xC10},
      {"AB", 0xA00},  // not ABCD, which comes first
      {"ABCD", 0xA10},
      {"A", -1},
      {"THIRTEENCHARS", 0x300},
      {"FOURTEENCHARS", 0x100},  // 13 characters are significant
      {"FOURTEENCHARS1", 0x100},  // ... of a typed name too
      {"FOURTEENCHARS2", 0x100},
      {"FIFTEENCHARNA", 0x900},
      {"FIFTEENCHARNAM", 0x900},
      {"FIFTEENCHARNAME", 0x900},
      {"TWENTYCHARACTERSLONG", 0x400},
      {"TWENTYCHARACTERSLONGER", 0x400},
      {"FIFTEENCHARNOT", -1},
      {"_FIFTEENCHARNAME", -1},
      {"Case", 0x800},
      {"case", -1},
      {"CASE", -1},
      {"ONLYU", -1},  // unsupported names need their mark
      {"=ONLYU", -1},
      {"_ONLYU", 0xC00},
      {"_Q", 0x600},
      {"HIGH", 0x100600},
      {"TWICE", -1},   // the first entry of a name decides
      {"CRLAST", -1},  // ... and its CR LF is no part of its name
      {"SHORT", -1},   // the next line is not read as the address
      {"SHORTLF", -1},
      {"ATEND", 0xD00},
      {"NOSUCH", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(c.address, tables_symbol_address(test_workspace().entries(), c.symbol));
  }
}

// The check of a user's name against both tables: either table's name,
// the supported one first, and the same first-entry and 13-character rules
// as a typed name, whether or not another name shares its first four bytes.
TEST(TablesAddressOfName, EitherTable) {
  ScopedTempDir dir;
  load_tables(SUPPORTED, UNSUPPORTED);
  const struct {
    const char* name;
    int32_t address;
  } cases[] = {
      {"ABC", 0x100},   {"ONLYU", 0xC00},          {"BOTHU", 0x500},    {"Q", 0x600},
      {"AB", 0xA00},    {"ABCD", 0xA10},           {"ABX", -1},         {"ABCDE", -1},
      {"A", -1},        {"FOURTEENCHARS2", 0x100}, {"TWICE", -1},       {"case", -1},
      {"UONE", 0xB00},  {"UONX", -1},              {"NOSUCH", -1},      {"HIGH", 0x100600},
  };
  // One name a walk, as a change asks.
  std::map<std::string_view, int32_t> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.address, tables_address_walk(test_workspace().entries())(c.name));
    expected[c.name] = c.address;
  }
  // All of them in ascending order, each twice, as a notes file's names
  // are asked: one walk along the tables gives each the same address.
  auto walk = tables_address_walk(test_workspace().entries());
  for (const auto& [name, address] : expected)
    for (int twice = 0; twice < 2; ++twice) {
      SCOPED_TRACE(name);
      EXPECT_EQ(address, walk(name));
    }
  // Tables loaded again are asked again, not the names they had.
  load_tables("=OTHER EQU #00123\n", "");
  EXPECT_EQ(-1, tables_address_walk(test_workspace().entries())("ABC"));
  EXPECT_EQ(0x123, tables_address_walk(test_workspace().entries())("OTHER"));
}

// Whole names in file order, with the -1 of lines that give no address.
TEST(ForEachEntry, GivesEveryEntryOfATable) {
  ScopedTempDir dir;
  load_tables(SUPPORTED, "* none\n=U<&\" EQU #00C00\n=\n=V\tEQU\t#1\n");
  std::string seen;
  auto collect = [&seen](std::string_view name, int32_t address) {
    seen += std::string(name) + "@" + std::to_string(address) + " ";
  };
  for_each_entry(test_workspace().entries(), TABLE_SUPPORTED, collect);
  EXPECT_EQ("ABC@256 TWELVECHARSX@512 FOURTEENCHARS1@256 THIRTEENCHARS@768 "
            "TWENTYCHARACTERSLONG@1024 BOTH@1280 HIGH@1050112 ABCD@2576 AB@2560 "
            "FIFTEENCHARNAME@2304 Case@2048 TWICE@-1 TWICE@3584 CRLAST@-1 CRLAST@3840 "
            "SHORT@-1 SHORTLF@-1 ATEND@3328 ",
            seen);
  seen.clear();
  for_each_entry(test_workspace().entries(), TABLE_UNSUPPORTED, collect);
  EXPECT_EQ("U<&\"@3072 V@1 ", seen);
  seen.clear();
  for_each_entry(test_workspace().entries(), 7, collect);
  EXPECT_EQ("", seen);
}

// A NUL byte ends a line's text: an entry line that begins with "=" and a
// NUL has an empty name and no address.
TEST(EntryNamesAt, NulByteEndsTheLineText) {
  ScopedTempDir dir;
  const char entries[] = "=\0NAME EQU #00100\r\n";
  load_tables(std::string(entries, sizeof entries - 1), "=U EQU #00100\r\n");
  std::string text;
  // The -1 of an entry without address matches no address.
  EXPECT_EQ(0, tables_names_at(test_workspace().entries(), -1, text));
  EXPECT_EQ("", text);
  EXPECT_EQ('_', tables_names_at(test_workspace().entries(), 0x100, text));
  EXPECT_EQ(-1, tables_symbol_address(test_workspace().entries(), "NAME"));

  // An empty name: its names text is blanks, not a text that begins with
  // NUL, and a NUL just after the "=" leaves the line no address.
  ScopedTempDir fresh;
  load_tables("= EQU #00100\r\n", "");
  EXPECT_EQ(' ', tables_names_at(test_workspace().entries(), 0x100, text));
  EXPECT_EQ("             ", text);
  const char changed[] = "=\0 EQU #00100\r\n";
  load_tables(std::string(changed, sizeof changed - 1), "");
  EXPECT_EQ(0, tables_names_at(test_workspace().entries(), 0x100, text));
}

}  // namespace
