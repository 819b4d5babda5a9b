#include "rom/rom.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

std::string nibbles_at(int32_t address, int count) {
  char text[ROM_MAX_READ + 1];
  rom_read_nibbles(address, count, text);
  return text;
}

TEST(RomReadNibbles, LowHalfFirstAtBothAlignments) {
  ScopedTempDir dir;
  write_file("R.BIN", std::string("\x21\x43", 2));
  start_capture();
  rom_open("R.BIN");
  EXPECT_EQ("Ouverture de R.BIN\n", take_capture());

  EXPECT_EQ("1234", nibbles_at(0, 4));
  EXPECT_EQ("234", nibbles_at(1, 3));
  EXPECT_EQ("4", nibbles_at(3, 1));
  EXPECT_EQ("", nibbles_at(2, 0));
  EXPECT_EQ("", nibbles_at(2, -3));
}

TEST(RomReadNibbles, ZerosPastTheEndOfTheImage) {
  ScopedTempDir dir;
  open_rom_of("ABC");  // two bytes: A B, C 0
  EXPECT_EQ(4, rom_image_nibbles());
  EXPECT_EQ("BC0000", nibbles_at(1, 6));
  EXPECT_EQ("00000", nibbles_at(0x7FFFFFF0, 5));
  EXPECT_EQ(std::string(512, '0'), nibbles_at(0xFFFFF, 512));
}

TEST(RomReadNibbles, ReadsAtMost512) {
  ScopedTempDir dir;
  open_rom_of(std::string(600, 'F'));
  EXPECT_EQ(std::string(512, 'F'), nibbles_at(1, 512));
  // The message goes to standard output: the child sends it to a file.
  EXPECT_EXIT(
      {
        int fd = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        nibbles_at(0, 513);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ("erreur : dépassement buffer de lecture\n", read_file("out.txt"));
}

TEST(RomReadValue, LeastSignificantNibbleFirst) {
  ScopedTempDir dir;
  write_file("R.BIN", std::string("\x11\x29\x00", 3));
  start_capture();
  rom_open("R.BIN");
  take_capture();
  EXPECT_EQ(0x02911, rom_read_value(0, 5));
  EXPECT_EQ(0x91, rom_read_value(1, 2));
  EXPECT_EQ(0, rom_read_value(0, 0));
}

TEST(RomOpen, MissingImageEndsWithStatus1) {
  ScopedTempDir dir;
  EXPECT_EXIT(
      {
        int fd = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        rom_open("NONE.BIN");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ("Erreur: fichier NONE.BIN non trouvé (2)\n", read_file("out.txt"));
}

TEST(HexDigits, ConversionsBothWays) {
  EXPECT_EQ(15, hex_value('F'));
  EXPECT_EQ(9, hex_value('9'));
  EXPECT_EQ(42, hex_value('a'));
  EXPECT_EQ(16, hex_value('G'));
  EXPECT_EQ(-16, hex_value(' '));
  EXPECT_EQ('F', hex_char(0x1F));
  EXPECT_EQ('0', hex_char(0x30));
  EXPECT_EQ('A', hex_char(10));
}

}  // namespace
