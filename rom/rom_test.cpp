#include "rom/rom.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

std::string nibbles_at(int32_t address, int count) {
  char text[ROM_MAX_READ + 1];
  test_workspace().image().read_nibbles(address, count, text);
  return text;
}

TEST(RomReadNibbles, LowHalfFirstAtBothAlignments) {
  ScopedTempDir dir;
  write_file("R.BIN", std::string("\x21\x43", 2));
  start_capture();
  test_workspace().open_image("R.BIN");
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
  EXPECT_EQ(4, test_workspace().image().nibbles());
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
  test_workspace().open_image("R.BIN");
  take_capture();
  EXPECT_EQ(0x02911, test_workspace().image().read_value(0, 5));
  EXPECT_EQ(0x91, test_workspace().image().read_value(1, 2));
  EXPECT_EQ(0, test_workspace().image().read_value(0, 0));
}

// Values are read straight from the image's bytes: at both alignments, of
// every width, up to and beyond the end, they agree with the digits.
TEST(RomReadValue, AgreesWithTheDigitsEverywhere) {
  ScopedTempDir dir;
  open_rom_of("0123456789ABCDEF1");
  for (int32_t address = 0; address < 24; ++address) {
    for (int n = 0; n <= 8; ++n) {
      char text[ROM_MAX_READ + 1];
      test_workspace().image().read_nibbles(address, n, text);
      uint32_t expected = 0;
      for (int i = n - 1; i >= 0; --i) expected = expected * 16 + static_cast<uint32_t>(hex_value(text[i]));
      EXPECT_EQ(static_cast<int32_t>(expected), test_workspace().image().read_value(address, n)) << address << " " << n;
    }
  }
  EXPECT_EQ(0, test_workspace().image().read_value(0x7FFFFFFF, 8));
}

// Opening again replaces the image whole: nothing of the longer one before
// it is read any more.
TEST(RomOpen, OpeningAgainReplacesTheImage) {
  ScopedTempDir dir;
  open_rom_of("ABCDEF", "ONE.BIN");
  open_rom_of("12", "TWO.BIN");
  const RomImage& image = test_workspace().image();
  EXPECT_EQ("TWO.BIN", image.path());
  EXPECT_EQ(1, image.file_bytes());
  EXPECT_EQ(2, image.nibbles());
  char text[7];
  image.read_nibbles(0, 6, text);
  EXPECT_EQ(std::string("120000"), text);
}

// The image tells when its file is no longer what it read: written over,
// or removed. A pipe leads back to nothing and never counts as changed.
TEST(RomOpen, NoticesThatItsFileChanged) {
  ScopedTempDir dir;
  open_rom_of("ABCD", "R.BIN");
  const RomImage& image = test_workspace().image();
  EXPECT_FALSE(image.file_changed());
  write_file("R.BIN", std::string("\x21\x43\x65", 3));
  EXPECT_TRUE(image.file_changed());
  open_rom_of("ABCD", "R.BIN");
  EXPECT_FALSE(image.file_changed());
  std::remove("R.BIN");
  EXPECT_TRUE(image.file_changed());
  {
    PipeFile pipe("P.BIN", "\x21");
    start_capture();
    test_workspace().open_image("P.BIN");
    take_capture();
  }
  EXPECT_FALSE(image.file_changed());
}

TEST(RomOpen, MissingImageEndsWithStatus1) {
  ScopedTempDir dir;
  EXPECT_EXIT(
      {
        int fd = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        test_workspace().open_image("NONE.BIN");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ("Erreur: fichier NONE.BIN non trouvé (2)\n", read_file("out.txt"));
}

// What opening an image prints when it ends the program: the child sends standard
// output to a file.
std::string open_fails_with(const char* name) {
  EXPECT_EXIT(
      {
        int fd = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        test_workspace().open_image(name);
      },
      testing::ExitedWithCode(1), "");
  return read_file("out.txt");
}

// A directory, a device or a FIFO without writer is refused at once, named
// for what it is; nothing waits.
TEST(RomOpen, NoFileIsRefusedAtOnce) {
  ScopedTempDir dir;
  mkdir("DIR.BIN", 0755);
  mkfifo("FIFO.BIN", 0644);
  symlink("/dev/null", "DEV.BIN");
  EXPECT_EQ("Erreur: DIR.BIN n'est pas une image ROM : c'est un répertoire\n", open_fails_with("DIR.BIN"));
  EXPECT_EQ("Erreur: FIFO.BIN n'est pas une image ROM : c'est un tube sans écrivain\n",
            open_fails_with("FIFO.BIN"));
  EXPECT_EQ("Erreur: DEV.BIN n'est pas une image ROM : c'est un périphérique\n", open_fails_with("DEV.BIN"));
}

// A pipe that delivers an image is read whole, however slowly it comes,
// up to 16 MiB.
TEST(RomOpen, PipeIsReadWholeUpTo16MiB) {
  ScopedTempDir dir;
  // Far more than a pipe holds at once, with a recognisable end.
  std::string image(300000, '\x21');
  image += "\x43\x65";
  {
    PipeFile pipe("P.BIN", image);
    start_capture();
    test_workspace().open_image("P.BIN");
    EXPECT_EQ("Ouverture de P.BIN\n", take_capture());
  }
  EXPECT_EQ(2 * 300002, test_workspace().image().nibbles());
  EXPECT_EQ("123456", nibbles_at(2 * 299999, 6));
  EXPECT_EQ("56000000", nibbles_at(2 * 300001, 8));
  EXPECT_EQ(0x21, test_workspace().image().read_value(0, 2));

  PipeFile too_long("L.BIN", std::string((16u << 20) + 1, '\0'));
  EXPECT_EQ("Erreur: L.BIN n'est pas une image ROM : c'est un tube de plus de 16 Mio\n",
            open_fails_with("L.BIN"));
}

// Above 16 MiB a file is read where it is asked, as small ones were: the
// same nibbles at both ends.
TEST(RomOpen, LargeFileIsReadInPlace) {
  ScopedTempDir dir;
  std::string image((16u << 20) + 2, '\0');
  image[0] = '\x21';
  image[image.size() - 1] = '\x43';
  write_file("BIG.BIN", image);
  start_capture();
  test_workspace().open_image("BIG.BIN");
  take_capture();
  EXPECT_EQ("1200", nibbles_at(0, 4));
  int32_t last = static_cast<int32_t>(2 * (image.size() - 1));
  EXPECT_EQ("0340", nibbles_at(last - 1, 4));
  // The file changes under it, and the reads follow it.
  write_file("BIG.BIN", std::string("\x65", 1));
  EXPECT_EQ("5600", nibbles_at(0, 4));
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

// Digits into an image's bytes: the lower address in the low half, an odd
// last digit alone in its byte, lowercase as uppercase; and an image of
// those bytes reads the digits back.
TEST(HexDigits, DigitsToImageBytes) {
  const struct {
    const char* digits;
    std::string bytes;
  } CASES[] = {
      {"", ""},
      {"1", "\x01"},
      {"12", "\x21"},
      {"0F", std::string("\xF0", 1)},
      {"abC", std::string("\xBA\x0C", 2)},
      {"8F700", std::string("\xF8\x07\x00", 3)},
  };
  for (const auto& c : CASES) EXPECT_EQ(c.bytes, rom_bytes_of(c.digits)) << c.digits;
  ScopedTempDir dir;
  write_file("DIGITS.BIN", rom_bytes_of("0123456789ABCDEF"));
  start_capture();
  test_workspace().open_image("DIGITS.BIN");
  take_capture();
  EXPECT_EQ("0123456789ABCDEF", nibbles_at(0, 16));
}

}  // namespace
