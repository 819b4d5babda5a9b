#include "dump2rom/convert.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "rom/rom.h"
#include "tests/support/test_support.h"

namespace {

struct Result {
  int status;
  std::string output;
};

Result convert(const std::string& dump) {
  write_file("dump.txt", dump);
  start_capture();
  int status = convert_dump("dump.txt", "out.bin");
  return {status, take_capture()};
}

const char ASCENDING[] = "000000" "0123456789ABCDEF";

TEST(ConvertDump, FirstDigitIsTheLowHalf) {
  ScopedTempDir dir;
  Result r = convert(std::string(ASCENDING) + "\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.output);
  EXPECT_EQ(std::string("\x10\x32\x54\x76\x98\xBA\xDC\xFE", 8), read_file("out.bin"));

  // The monitor reads the same digits back at address 0.
  start_capture();
  test_workspace().open_image("out.bin");
  take_capture();
  char text[17];
  test_workspace().image().read_nibbles(0, 16, text);
  EXPECT_STREQ("0123456789ABCDEF", text);
}

TEST(ConvertDump, LinesInOrderWhateverTheirPrefixAndTail) {
  ScopedTempDir dir;
  Result r = convert(
      "00000:" "1111111111111111" " tail\r\n"
      "xyz\t#!" "abcdefABCDEF0000" "\r\n"
      "      " "0000000000000000" "123456\n"
      "\n\r\n  \n\t" + std::string(40, ' ') + "\n");  // blank lines at the very end are no lines
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_EQ(std::string("\x11\x11\x11\x11\x11\x11\x11\x11"
                        "\xBA\xDC\xFE\xBA\xDC\xFE\x00\x00"
                        "\x00\x00\x00\x00\x00\x00\x00\x00", 24),
            read_file("out.bin"));
}

TEST(ConvertDump, EmptyDumpGivesEmptyImage) {
  ScopedTempDir dir;
  Result r = convert("");
  EXPECT_EQ(0, r.status);
  EXPECT_TRUE(file_exists("out.bin"));
  EXPECT_EQ("", read_file("out.bin"));
}

TEST(ConvertDump, RefusedLinesNameTheLineAndLeaveNoImage) {
  struct Case {
    std::string dump;
    const char* message;
  };
  const std::string good = std::string(ASCENDING) + "\n";
  const Case cases[] = {
      {good + "000000" "0123456789ABCDE\n", "erreur: ligne 2 trop courte (6 + 16 caractères attendus)\n"},
      {good + "000000" "0123456789ABCDEF" "1234567\n", "erreur: ligne 2 trop longue (28 caractères au plus)\n"},
      {"000000" "0123456789ABCDEG\n", "erreur: ligne 1 : caractère non hexadécimal\n"},
      {"000000" "01234567 9ABCDEF0\n", "erreur: ligne 1 : caractère non hexadécimal\n"},
      {good + "\n" + good, "erreur: ligne 2 trop courte (6 + 16 caractères attendus)\n"},
      // A lone CR is no line end: it counts as a character.
      {"000000" "0123456789ABCDE\rF\n", "erreur: ligne 1 : caractère non hexadécimal\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScopedTempDir dir;
    Result r = convert(c.dump);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.message, r.output);
    EXPECT_FALSE(file_exists("out.bin"));
  }
  // The longest line accepted: 28 characters.
  ScopedTempDir dir;
  EXPECT_EQ(0, convert(std::string(ASCENDING) + "123456\n").status);
}

// The dump's lines hold the addresses from 0 in order, 16 a line, and the
// address space ends at FFFFF: 65536 lines, 512 KiB, are the most an image
// can have. An endless dump (yes, a looping script) must not fill the disk.
TEST(ConvertDump, NoImageBeyondTheAddressSpace) {
  ScopedTempDir dir;
  std::string line = std::string(ASCENDING) + "\n";
  std::string full;
  full.reserve(line.size() * 65537);
  for (int k = 0; k < 65536; ++k) full += line;
  Result r = convert(full + "\n  \n");  // blank lines after the last still end it
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_EQ(512u * 1024u, read_file("out.bin").size());

  ScopedTempDir again;
  r = convert(full + line);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("erreur: ligne 65537 au-delà de l'adresse FFFFF (65536 lignes, 512 Kio au plus)\n", r.output);
  EXPECT_FALSE(file_exists("out.bin"));
}

TEST(ConvertDump, FailureLeavesAnExistingImageUntouched) {
  ScopedTempDir dir;
  write_file("out.bin", "previous");
  Result r = convert(std::string(ASCENDING) + "\nshort\n");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("previous", read_file("out.bin"));
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"dump.txt", "out.bin"}), names);
  Result ok = convert(std::string(ASCENDING) + "\n");
  EXPECT_EQ(0, ok.status);
  EXPECT_EQ(8u, read_file("out.bin").size());
}

TEST(ConvertDump, FilesThatCannotBeOpened) {
  ScopedTempDir dir;
  start_capture();
  EXPECT_EQ(1, convert_dump("missing.txt", "out.bin"));
  EXPECT_EQ("erreur: fichier missing.txt non trouvé\n", take_capture());
  EXPECT_FALSE(file_exists("out.bin"));

  write_file("dump.txt", std::string(ASCENDING) + "\n");
  start_capture();
  EXPECT_EQ(1, convert_dump("dump.txt", "no/such/dir/out.bin"));
  EXPECT_EQ("erreur: impossible de créer no/such/dir/out.bin\n", take_capture());

  // A directory is no dump: reading it fails, and that is no end of input.
  mkdir("adir", 0755);
  start_capture();
  EXPECT_EQ(1, convert_dump("adir", "out.bin"));
  EXPECT_EQ("erreur: lecture de adir impossible (21)\n", take_capture());
  EXPECT_FALSE(file_exists("out.bin"));
}

}  // namespace
