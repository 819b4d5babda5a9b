#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "entries/entries.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

std::string le32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

int32_t le32_at(const std::string& s, size_t at) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = u << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return static_cast<int32_t>(u);
}

std::string header(int32_t count) { return std::string("2.0\0", 4) + le32(count); }

std::string record(const std::string& first4, int32_t offset) { return first4 + le32(offset); }
std::string record(int32_t address, int32_t offset) { return le32(address) + le32(offset); }

// What load_entry_table prints for table 0 of base T.
std::string load_t() {
  start_capture();
  test_workspace().load_entries("T", 0);
  return take_capture();
}

std::set<std::string> files_here() {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// Comments, a blank line, tabs, a short name at the end of its line, the
// same address twice and the same name twice, all with CR LF line ends.
const char DOS_ENTRIES[] =
    "* comment\r\n"             // 0
    "=AB EQU #00010\r\n"        // 11
    "\r\n"                      // 27
    "=SAVPTR EQU #0679B\r\n"    // 29
    "* another\r\n"             // 49
    "=C\r\n"                    // 60
    "=DUP\tEQU\t#0679B\r\n"     // 64
    "=AB EQU #00020\r\n";       // 81

std::string dos_index() {
  return header(5) + record(0x10, 11) + record(0x679B, 29) + record(-1, 60) +
         record(0x679B, 64) + record(0x20, 81) + record(std::string("AB\0\0", 4), 11) +
         record("SAVP", 29) + record(std::string("C\0\0\0", 4), 60) +
         record(std::string("DUP\0", 4), 64) + record(std::string("AB\0\0", 4), 81);
}

TEST(LoadEntryTable, FirstRunBuildsTheIndexAndLaterRunsOnlyLoadIt) {
  ScopedTempDir dir;
  write_file("T.ADD", DOS_ENTRIES);
  EXPECT_EQ("Création des index\nChargement de T.IDX ... 5 entrées\n", load_t());
  EXPECT_EQ(dos_index(), read_file("T.IDX"));
  // Written under another name and renamed: nothing else is left beside it.
  EXPECT_EQ((std::set<std::string>{"T.ADD", "T.IDX"}), files_here());
  EXPECT_EQ(0x679B, tables_symbol_address(test_workspace().entries(), "SAVPTR"));

  // An index that matches its entries is loaded as it stands, whatever its
  // version text.
  std::string other_version = dos_index();
  other_version[0] = '1';
  write_file("T.IDX", other_version);
  EXPECT_EQ("Chargement de T.IDX ... 5 entrées\n", load_t());
  EXPECT_EQ(other_version, read_file("T.IDX"));
}

TEST(LoadEntryTable, FileWithoutEntriesGivesAnEmptyIndex) {
  ScopedTempDir dir;
  write_file("T.ADD", "* only a comment\r\n\r\nABC EQU #00100\r\n");
  EXPECT_EQ("Création des index\nChargement de T.IDX ... 0 entrées\n", load_t());
  EXPECT_EQ(header(0), read_file("T.IDX"));
  EXPECT_EQ(-1, tables_symbol_address(test_workspace().entries(), "ABC"));
}

TEST(LoadEntryTable, AddressesOfEntryLines) {
  struct Case {
    const char* line;
    int32_t address;
  };
  const Case cases[] = {
      {"=N EQU #0679B", 0x679B},
      {"=N EQU $0679b", 0x679B},  // the first character is skipped whatever it is
      {"=N EQU #0x1F", 0x1F},
      {"=N\tEQU \t #00ABC and more words", 0xABC},
      {"=N EQU #12G", 0x12},
      {"=N EQU #123456789", 0x23456789},  // kept to 32 bits
      {"=N EQU", -1},
      {"=N EQU #", -1},
      {"=N EQU #G12", -1},
      {"=N", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScopedTempDir dir;
    write_file("T.ADD", std::string(c.line) + "\r\n");
    load_t();
    std::string index = read_file("T.IDX");
    ASSERT_EQ(24u, index.size());
    EXPECT_EQ(c.address, le32_at(index, 8));
    // The name lookup reads the address from the line itself.
    EXPECT_EQ(c.address, tables_symbol_address(test_workspace().entries(), "N"));
  }
}

TEST(LoadEntryTable, LongLinesAreReadIn79CharacterPortions) {
  ScopedTempDir dir;
  auto pad = [](std::string s, size_t n) { return s + std::string(n - s.size(), ' '); };
  write_file("T.ADD", pad("=LONG EQU #00100", 79) + "=TAIL EQU #00200\r\n" +  // 0, 79
                          pad("=SPLIT EQU #00300", 79) + "more text\r\n" +      // 97
                          pad("=EXACT EQU #00400", 79) + "\r\n" +               // 187
                          "=LAST EQU #00500\r\n");                              // 268
  EXPECT_EQ("Création des index\nChargement de T.IDX ... 5 entrées\n", load_t());
  EXPECT_EQ(header(5) + record(0x100, 0) + record(0x200, 79) + record(0x300, 97) +
                record(0x400, 187) + record(0x500, 268) + record("LONG", 0) + record("TAIL", 79) +
                record("SPLI", 97) + record("EXAC", 187) + record("LAST", 268),
            read_file("T.IDX"));
  std::string text;
  tables_names_at(test_workspace().entries(), 0x200, text);
  EXPECT_EQ("TAIL         ", text);
}

TEST(LoadEntryTable, AtMost8000EntriesAreIndexed) {
  ScopedTempDir dir;
  std::string entries;
  char line[40];
  for (int k = 0; k <= 8000; ++k) {
    std::snprintf(line, sizeof line, "=E%d EQU #%05X\n", k, k);
    entries += line;
  }
  write_file("T.ADD", entries);
  EXPECT_EQ("Création des index\nChargement de T.IDX ... 8000 entrées\n"
            "Attention : T.ADD : lignes d'entrées laissées de côté (au-delà des 8000 premières) : 1\n",
            load_t());
  EXPECT_EQ(8u + 16u * 8000u, read_file("T.IDX").size());
  EXPECT_EQ(7999, tables_symbol_address(test_workspace().entries(), "E7999"));
  EXPECT_EQ(-1, tables_symbol_address(test_workspace().entries(), "E8000"));
}

// The entry lines past the 8000th are left out, and said so on standard
// error, at the build and at every later load; standard output keeps its
// count. Comment lines are no entries.
TEST(LoadEntryTable, EntryLinesLeftOutAreCounted) {
  const struct {
    int entries;
    std::string warning;
  } cases[] = {
      {8000, ""},
      {8001, "Attention : T.ADD : lignes d'entrées laissées de côté (au-delà des 8000 premières) : 1\n"},
      {8123, "Attention : T.ADD : lignes d'entrées laissées de côté (au-delà des 8000 premières) : 123\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    ScopedTempDir dir;
    std::string text = "* entries\n";
    char line[40];
    for (int k = 0; k < c.entries; ++k) {
      std::snprintf(line, sizeof line, "=E%d EQU #%05X\n* note\n", k, k);
      text += line;
    }
    write_file("T.ADD", text);
    for (const char* run : {"build", "load"}) {
      SCOPED_TRACE(run);
      set_batch_mode(false);
      std::string shown = load_t();
      EXPECT_EQ(std::string(run[0] == 'b' ? "Création des index\n" : "") + "Chargement de T.IDX ... 8000 entrées\n" +
                    c.warning,
                shown);
      set_batch_mode(true);
      start_capture();
      test_workspace().load_entries("T", 0);
      EXPECT_EQ("", take_capture());
      EXPECT_EQ(c.warning, take_failure_capture());
      set_batch_mode(false);
    }
    EXPECT_EQ(7999, tables_symbol_address(test_workspace().entries(), "E7999"));
  }
}

// An index of more entries than a build writes, or text in its place, is
// rebuilt from the entries file, as a damaged one is.
TEST(LoadEntryTable, HeaderCountAbove8000OrTextIsRebuilt) {
  const struct {
    const char* what;
    std::string index;
    const char* said;
  } cases[] = {
      {"8001", header(8001) + record(1, 0) + record(std::string("ONE\0", 4), 0), "erreur : trop d'entrées\n"},
      {"32767", header(32767), "erreur : trop d'entrées\n"},
      {"text", "not an index at all\n", "erreur : fichier T.IDX endommagé\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    write_file("T.ADD", "=ONE EQU #00001\r\n");
    write_file("T.IDX", c.index);
    EXPECT_EQ(std::string("Chargement de T.IDX ... ") + c.said +
                  "Création des index\nChargement de T.IDX ... 1 entrées\n",
              load_t());
    EXPECT_EQ(header(1) + record(1, 0) + record(std::string("ONE\0", 4), 0), read_file("T.IDX"));
    EXPECT_EQ(1, tables_symbol_address(test_workspace().entries(), "ONE"));
  }
}

TEST(LoadEntryTable, IndexWithoutEntriesFileFindsNothing) {
  ScopedTempDir dir;
  write_file("T.ADD", DOS_ENTRIES);
  load_t();
  std::filesystem::remove("T.ADD");
  EXPECT_EQ("Chargement de T.IDX ... 5 entrées\nErreur : fichier T.ADD inexistant\n", load_t());
  std::string text = "stale";
  EXPECT_EQ(0, tables_names_at(test_workspace().entries(), 0x679B, text));
  EXPECT_EQ("", text);
  EXPECT_EQ(-1, tables_symbol_address(test_workspace().entries(), "SAVPTR"));
}

TEST(LoadEntryTable, NeitherFile) {
  ScopedTempDir dir;
  EXPECT_EQ(
      "Création des index\n"
      "Erreur : fichier T.ADD inexistant\n"
      "Erreur : fichier T.IDX inexistant\n"
      "Erreur : fichier T.ADD inexistant\n",
      load_t());
  EXPECT_TRUE(files_here().empty());
}

// Whatever holds the index's name and is no regular file that may be
// written stays as it is; the index built serves the session from memory.
TEST(LoadEntryTable, IndexThatCannotBeWrittenIsKeptInMemory) {
  const struct {
    const char* what;
    void (*make)();
    const char* said;
  } cases[] = {
      {"a directory", [] { std::filesystem::create_directories("T.IDX/x"); },
       "Création des index\n"
       "Erreur : T.IDX laissé tel quel : c'est un répertoire, index gardé en mémoire : 5 entrées\n"},
      {"a link to a damaged index",
       [] {
         write_file("other", "x");
         symlink("other", "T.IDX");
       },
       "Chargement de T.IDX ... erreur : fichier T.IDX endommagé\n"
       "Création des index\n"
       "Erreur : T.IDX laissé tel quel : c'est un lien symbolique, index gardé en mémoire : 5 entrées\n"},
      {"a FIFO", [] { mkfifo("T.IDX", 0644); },
       "Création des index\n"
       "Erreur : T.IDX laissé tel quel : c'est un tube, index gardé en mémoire : 5 entrées\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    write_file("T.ADD", DOS_ENTRIES);
    c.make();
    struct stat before, after;
    ASSERT_EQ(0, lstat("T.IDX", &before));
    EXPECT_EQ(c.said, load_t());
    ASSERT_EQ(0, lstat("T.IDX", &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ(0x679B, tables_symbol_address(test_workspace().entries(), "SAVPTR"));
    std::string text;
    EXPECT_EQ('S', tables_names_at(test_workspace().entries(), 0x679B, text));
    EXPECT_EQ("SAVPTR       DUP          ", text);
  }
}

// An index that no longer describes its entries file is found out at
// loading, said so in one line, and built again.
TEST(LoadEntryTable, OutOfDateIndexIsRebuilt) {
  std::string entries = DOS_ENTRIES;
  std::string index = dos_index();
  auto with = [](std::string s, size_t at, const std::string& bytes) { return s.replace(at, bytes.size(), bytes); };
  const struct {
    const char* what;
    std::string entries_now;  // what the entries file holds at loading
    std::string index_then;   // what the index file holds
    int count;                // entries after the rebuild
  } cases[] = {
      {"a line inserted after the comment", std::string(entries).insert(11, "=NEW EQU #0679B\r\n"), index, 6},
      {"an entry added at the end", entries + "=MORE EQU #00030\r\n", index, 6},
      {"an entry removed", entries.substr(0, 81), index, 4},
      {"a record's line offset changed", entries, with(index, 8 + 8 + 4, le32(27)), 5},
      {"a name record's offset changed", entries, with(index, 8 + 5 * 8 + 8 + 4, le32(11)), 5},
      {"a record's prefix changed", entries, with(index, 8 + 5 * 8 + 8, "SAVQ"), 5},
      {"a record's address changed", entries, with(index, 8 + 8, le32(0x679C)), 5},
      {"an offset outside the file", entries, with(index, 8 + 4, le32(5000)), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    write_file("T.ADD", c.entries_now);
    write_file("T.IDX", c.index_then);
    EXPECT_EQ(
        "Chargement de T.IDX ... erreur : fichier T.IDX périmé, ne correspond plus à T.ADD\n"
        "Création des index\n"
        "Chargement de T.IDX ... " + std::to_string(c.count) + " entrées\n",
        load_t());
    EXPECT_NE(c.index_then, read_file("T.IDX"));
    EXPECT_EQ(0x679B, tables_symbol_address(test_workspace().entries(), "SAVPTR"));
    std::string text;
    tables_names_at(test_workspace().entries(), 0x10, text);
    EXPECT_EQ("AB           ", text);
    // Once rebuilt, it loads without a word.
    EXPECT_EQ(std::string::npos, load_t().find("erreur"));
  }
}

// An entries file that is there but cannot be read (a directory, a device,
// a FIFO without writer, a symbolic-link loop, a file too large or
// unreadable) is refused at once, said once for what it is, and its table
// stays empty; no index is built from it.
TEST(LoadEntryTable, EntriesFileThatCannotBeRead) {
  const struct {
    const char* what;
    void (*make)();
  } cases[] = {
      {"c'est un répertoire", [] { mkdir("T.ADD", 0755); }},
      {"c'est un tube sans écrivain", [] { mkfifo("T.ADD", 0644); }},
      {"c'est un périphérique", [] { std::filesystem::create_symlink("/dev/null", "T.ADD"); }},
      {strerror(ELOOP), [] { std::filesystem::create_symlink("T.ADD", "T.ADD"); }},
      {"plus de 16 Mio",
       [] {
         write_file("T.ADD", DOS_ENTRIES);
         std::filesystem::resize_file("T.ADD", (16u << 20) + 1);
       }},
      // Root reads it all the same.
      {geteuid() == 0 ? nullptr : strerror(EACCES),
       [] {
         write_file("T.ADD", DOS_ENTRIES);
         chmod("T.ADD", 0);
       }},
  };
  for (const auto& c : cases) {
    if (c.what == nullptr) continue;
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    c.make();
    const std::string refused = std::string("Erreur : fichier T.ADD illisible : ") + c.what + "\n";
    EXPECT_EQ(refused, load_t());
    EXPECT_FALSE(std::filesystem::exists("T.IDX"));
    // With an index beside it, the index loads but finds nothing.
    write_file("T.IDX", dos_index());
    EXPECT_EQ("Chargement de T.IDX ... 5 entrées\n" + refused, load_t());
    EXPECT_EQ(-1, tables_symbol_address(test_workspace().entries(), "SAVPTR"));
    // A damaged one is not rebuilt from it.
    write_file("T.IDX", "damaged");
    EXPECT_EQ("Chargement de T.IDX ... erreur : fichier T.IDX endommagé\n" + refused, load_t());
  }
}

// Entries that arrive through a pipe are read whole, indexed and looked up
// like a file's.
TEST(LoadEntryTable, EntriesFromAPipe) {
  ScopedTempDir dir;
  {
    PipeFile pipe("T.ADD", DOS_ENTRIES);
    EXPECT_EQ("Création des index\nChargement de T.IDX ... 5 entrées\n", load_t());
  }
  EXPECT_EQ(dos_index(), read_file("T.IDX"));
  EXPECT_EQ(0x679B, tables_symbol_address(test_workspace().entries(), "SAVPTR"));
}

TEST(LoadEntryTable, DamagedIndexIsRebuilt) {
  const std::string records = record(1, 0) + record(std::string("ONE\0", 4), 0);
  const std::string good = header(1) + records;
  const struct {
    const char* what;
    std::string index;
  } cases[] = {
      {"left empty", ""},
      {"shorter than its header", "2.0"},
      {"cut short", header(2) + records},
      {"longer than its count", good + "x"},
      {"negative count", header(0xFFFF)},
      {"upper count bytes set", header(0x01000001) + records},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    write_file("T.ADD", "=ONE EQU #00001\r\n");
    write_file("T.IDX", c.index);
    EXPECT_EQ(
        "Chargement de T.IDX ... erreur : fichier T.IDX endommagé\n"
        "Création des index\n"
        "Chargement de T.IDX ... 1 entrées\n",
        load_t());
    EXPECT_EQ(good, read_file("T.IDX"));
    EXPECT_EQ(1, tables_symbol_address(test_workspace().entries(), "ONE"));
  }
}

TEST(LoadEntryTable, DamagedIndexWithoutEntriesFileStaysEmpty) {
  ScopedTempDir dir;
  const std::string index = header(2) + record(1, 0) + record(std::string("ONE\0", 4), 0);
  write_file("T.IDX", index);
  EXPECT_EQ(
      "Chargement de T.IDX ... erreur : fichier T.IDX endommagé\n"
      "Création des index\n"
      "Erreur : fichier T.ADD inexistant\n"
      "Chargement de T.IDX ... erreur : fichier T.IDX endommagé\n"
      "Erreur : fichier T.ADD inexistant\n",
      load_t());
  EXPECT_EQ(index, read_file("T.IDX"));
}

}  // namespace
