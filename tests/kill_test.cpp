// Programs killed with SIGKILL at random moments of writing their files:
// whatever file is left under its final name is whole.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "notes/notes.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace {

const std::string ZARNIK = ZARNIK_BINARY;
const std::string DUMP2ROM = DUMP2ROM_BINARY;

// The first attempt kills at once, the last one does not kill at all, so
// that both outcomes occur however fast the machine; the others kill at
// random moments.
constexpr int ATTEMPTS = 40;
int delay_of(int attempt, std::mt19937& random, int range_us) {
  if (attempt == 0) return 0;
  if (attempt == ATTEMPTS - 1) return -1;
  return static_cast<int>(random() % static_cast<unsigned>(range_us));
}

// Starts program with standard input and output on /dev/null and kills it
// after delay_us microseconds (or lets it finish first); a negative delay
// lets it run to its end.
void run_and_kill(const std::string& program, const std::vector<std::string>& args, int delay_us) {
  pid_t pid = spawn_program(program, args, NULL_STREAM, NULL_STREAM);
  if (delay_us >= 0) {
    usleep(static_cast<useconds_t>(delay_us));
    kill(pid, SIGKILL);
  }
  wait_program(pid);
}

TEST(KilledWhileWriting, IndexFileIsWholeOrAbsent) {
  // A full table: building its index takes long enough to be interrupted.
  std::string entries = "* many names\r\n*\r\n";
  const int count = 8000;
  for (int i = 0; i < count; ++i) {
    char line[64];
    snprintf(line, sizeof line, "=NAME%05d EQU #%05X\r\n", i, 0x10000 + 5 * i);
    entries += line;
  }
  std::mt19937 random(12345);
  int whole = 0, absent = 0;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    ScopedTempDir dir;
    write_file("ROM48.BIN", rom_bytes_of("0123"));
    write_file("ENTR48.ADD", entries);
    run_and_kill(ZARNIK, {}, delay_of(attempt, random, 15000));
    if (!file_exists("ENTR48.IDX")) {
      ++absent;
      continue;
    }
    ++whole;
    std::string index = read_file("ENTR48.IDX");
    ASSERT_EQ(8u + 16u * count, index.size()) << "attempt " << attempt;
    EXPECT_EQ(std::string("2.0\0", 4), index.substr(0, 4));
    EXPECT_EQ(static_cast<uint32_t>(count), le32_at(index, 4));
    EXPECT_EQ(static_cast<uint32_t>(0x10000 + 5 * (count - 1)), le32_at(index, 8 + 8 * (count - 1)));
    // It loads without being built again.
    RunResult r = run_program(ZARNIK, {}, "Q\n");
    EXPECT_NE(std::string::npos,
              r.output.find("Ouverture de ROM48.BIN\nChargement de ENTR48.IDX ... 8000 entrées\n"))
        << r.output;
  }
  EXPECT_GT(whole, 0);
  EXPECT_GT(absent, 0);
}

TEST(KilledWhileWriting, ImageIsWholeOrAbsent) {
  const int lines = 1 << 16;
  std::string dump;
  std::string image;
  for (int i = 0; i < lines; ++i) {
    char line[32];
    snprintf(line, sizeof line, "%05X 0123456789ABC%03X\n", 16 * i, i & 0xFFF);
    dump += line;
  }
  std::mt19937 random(54321);
  int whole = 0, absent = 0;
  ScopedTempDir dir;
  write_file("dump.txt", dump);
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    unlink("ROM.BIN");
    run_and_kill(DUMP2ROM, {"dump.txt", "ROM.BIN"}, delay_of(attempt, random, 60000));
    if (!file_exists("ROM.BIN")) {
      ++absent;
      continue;
    }
    ++whole;
    std::string got = read_file("ROM.BIN");
    ASSERT_EQ(8u * lines, got.size()) << "attempt " << attempt;
    EXPECT_EQ(std::string("\x10\x32\x54\x76\x98\xBA", 6), got.substr(8u * (lines - 1), 6));
  }
  EXPECT_GT(whole, 0);
  EXPECT_GT(absent, 0);
}

TEST(KilledWhileWriting, NotesFileIsWholeOrAbsent) {
  // Many changes, each a rewrite of the whole file, of some 2,000 notes.
  const NotesImage image{0x1000, 0, 0x2000};
  std::string notes;
  for (int i = 0; i < 2000; ++i) {
    char line[48];
    snprintf(line, sizeof line, "%05X\tN%d\tthe first words\n", i, i);
    notes += line;
  }
  std::vector<std::string> args;
  for (int i = 0; i < 200; ++i) {
    args.push_back("-e");
    args.push_back("C " + std::to_string(i) + " changed " + std::to_string(i));
  }
  std::mt19937 random(777);
  int changed = 0, unchanged = 0;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    ScopedTempDir dir;
    write_file("ROM48.BIN", std::string(0x1000, '\0'));
    write_file("ROM48.BIN.notes", notes);
    run_and_kill(ZARNIK, args, delay_of(attempt, random, 100000));
    std::string text = read_file("ROM48.BIN.notes");
    if (text == notes) {
      ++unchanged;
      continue;
    }
    ++changed;
    NotesDocument doc;
    std::vector<LineProblem> problems;
    parse_notes(text, image, nullptr, doc, &problems);
    ASSERT_EQ(2000u, doc.set.notes.size()) << "attempt " << attempt;
    EXPECT_TRUE(problems.empty());
    // Whole: it reads back as exactly the text a write makes.
    ASSERT_TRUE(doc.has_header);
    NotesImage written = image;
    written.crc = doc.header_crc;
    EXPECT_TRUE(format_notes(doc, written) == text) << "attempt " << attempt;
    // And it is the file after some first changes, each whole, none after.
    // (C takes its address in hexadecimal: change k is at the address that
    // k's decimal digits spell.)
    // (A note's comment lines are one text, joined by newlines: one line
    // is that text.)
    auto comment_of = [&](int k) {
      return std::string(doc.set.notes[std::stoul(std::to_string(k), nullptr, 16)].comments);
    };
    int done = 0;
    while (done < 200 && comment_of(done) == "changed " + std::to_string(done)) ++done;
    EXPECT_GT(done, 0) << "attempt " << attempt;
    for (int k = done; k < 200; ++k)
      ASSERT_EQ("the first words", comment_of(k)) << "attempt " << attempt << ", change " << k;
    // The next start cleans up what the kill left.
    run_program(ZARNIK, {"-e", "L"}, "");
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_EQ(std::string::npos, e.path().filename().string().find(NOTES_TEMP_INFIX)) << e.path();
  }
  EXPECT_GT(changed, 0);
  EXPECT_GT(unchanged, 0);
}

}  // namespace
