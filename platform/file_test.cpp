/*
 * Runs the file functions against the real file system, with relative names inside a
 * ScopedTempDir. The reading tests prepare a file, folder or pipe and check the counts, bytes and
 * error numbers that come back. The writing tests go through AtomicFile or the functions around
 * it, then read the result back by name. Comparing the whole listing shows that a temporary file
 * was renamed or removed. Tests of refused replacements and renames check the error number and
 * also that the old files are intact.
 */
#include "platform/file.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Every name in the current directory, so that a test sees any temporary
// file left behind.
std::string listing() {
  // The set puts the names in order, since directory_iterator promises none. Each name is followed
  // by a space, so a lone file "out" gives "out ".
  std::set<std::string> sorted;
  for (const auto& e : std::filesystem::directory_iterator(".")) sorted.insert(e.path().filename().string());
  std::string names;
  for (const std::string& name : sorted) names += name + " ";
  return names;
}

TEST(FileRead, AtOffsetsInsideAcrossAndBeyondTheEnd) {
  ScopedTempDir dir;
  write_file("f", "0123456789");
  int error = 0;
  int h = file_open_read("f", &error);
  ASSERT_GE(h, 0);
  EXPECT_TRUE(file_is_regular(h));
  EXPECT_EQ(10, file_size(h));
  char buf[16];
  EXPECT_EQ(4, file_read_at(h, 3, buf, 4, &error));
  EXPECT_EQ("3456", std::string(buf, 4));
  // A short count means the end of the file, not an error: of 16 bytes asked for at offset 8, only
  // 2 exist.
  EXPECT_EQ(2, file_read_at(h, 8, buf, 16, &error));
  EXPECT_EQ("89", std::string(buf, 2));
  EXPECT_EQ(0, file_read_at(h, 10, buf, 16, &error));
  EXPECT_EQ(0, file_read_at(h, 1 << 30, buf, 16, &error));
  // Refused before any read: further down, a negative offset would mean reading from the current
  // position.
  EXPECT_EQ(-1, file_read_at(h, -1, buf, 1, &error));
  EXPECT_EQ(EINVAL, error);
  // The reads at offsets leave the position alone.
  EXPECT_EQ(6, file_read(h, buf, 6, &error));
  EXPECT_EQ("012345", std::string(buf, 6));
  // The position stands at 6 after the read above, so 4 of the 10 bytes are left and the next read
  // finds the end.
  EXPECT_EQ(4, file_read(h, buf, 16, &error));
  EXPECT_EQ(0, file_read(h, buf, 16, &error));
  file_close(h);
}

// A file of known size comes into a block of its size, a pipe in steps:
// both whole up to the limit, and neither a byte beyond it.
TEST(FileRead, WholeUpToTheLimitFromAFileOrAPipe) {
  ScopedTempDir dir;
  struct Case {
    size_t size, limit;
    // The sizes sit on both sides of the limit, as the reader asks for limit + 1 bytes to notice a
    // longer file. The 200000-byte texts also need several steps of 65536 bytes.
    bool whole;
  } cases[] = {
      {0, 10, true},          {10, 10, true},         {11, 10, false},
      {200000, 300000, true}, {200000, 200000, true}, {200001, 200000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
    std::string text(c.size, '\0');
    // The period of 26 does not divide the 65536-byte step (the remainder is 16), so a step lost
    // or read twice would shift the letters and show.
    for (size_t k = 0; k < c.size; ++k) text[k] = static_cast<char>('a' + k % 26);
    write_file("f", text);
    int error = 0;
    int h = file_open_read("f", &error);
    ASSERT_GE(h, 0);
    // Old contents must not survive, neither before the new text nor after a failure.
    std::string got = "left over";
    EXPECT_EQ(c.whole, file_read_whole(h, got, c.limit, &error));
    EXPECT_EQ(c.whole ? text : std::string(), got);
    if (!c.whole) {
      EXPECT_EQ(EFBIG, error);
    }
    file_close(h);

    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    // The writer is a process of its own because a pipe holds only a limited amount: writing
    // 200000 bytes here before reading could block for good.
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // While the child held a read end itself, its write could never fail with EPIPE and might
      // wait forever.
      close(ends[0]);
      // Whatever the reader leaves unread ends the write with EPIPE.
      signal(SIGPIPE, SIG_IGN);
      (void)!write(ends[1], text.data(), text.size());
      // Keeps the child out of the rest of the test, and runs none of the exit handlers it
      // inherited.
      _exit(0);
    }
    // The reader sees the end of the pipe only once every write end is closed, this process's copy
    // included.
    close(ends[1]);
    got = "left over";
    EXPECT_EQ(c.whole, file_read_whole(ends[0], got, c.limit, &error));
    EXPECT_EQ(c.whole ? text : std::string(), got);
    // Closed before the wait: a writer with bytes still unread then gets its error, instead of
    // both processes waiting for each other.
    close(ends[0]);
    waitpid(writer, nullptr, 0);
  }
}

TEST(FileRead, MissingFileAndDirectory) {
  ScopedTempDir dir;
  int error = 0;
  EXPECT_EQ(-1, file_open_read("absent", &error));
  EXPECT_EQ(ENOENT, error);
  std::filesystem::create_directory("d");
  // Opening a folder for reading succeeds; the kind check and the read are what tell it apart.
  int h = file_open_read("d", &error);
  ASSERT_GE(h, 0);
  EXPECT_FALSE(file_is_regular(h));
  char buf[4];
  EXPECT_EQ(-1, file_read_at(h, 0, buf, sizeof buf, &error));
  EXPECT_EQ(EISDIR, error);
  file_close(h);
}

TEST(AtomicWrite, CreatesAndReplacesWithTheUsualMode) {
  ScopedTempDir dir;
  int error = 0;
  ASSERT_TRUE(write_file_atomically("out", "first", 5, &error));
  EXPECT_EQ("first", read_file("out"));
  ASSERT_TRUE(write_file_atomically("out", "", 0, &error));
  EXPECT_EQ("", read_file("out"));
  EXPECT_EQ("out ", listing());
  mode_t mask = umask(022);
  ASSERT_TRUE(write_file_atomically("out", "x", 1, &error));
  umask(mask);
  struct stat st;
  ASSERT_EQ(0, stat("out", &st));
  EXPECT_EQ(0644u, st.st_mode & 0777u);
}

TEST(AtomicWrite, BufferedWritesOfEverySizeArriveInOrder) {
  ScopedTempDir dir;
  std::string expected;
  AtomicFile f;
  int error = 0;
  ASSERT_TRUE(f.begin("big", &error));
  // Small pieces, a piece of about the buffer's size, one far larger.
  for (size_t size : {1u, 7u, 65536u, 3u, 200000u, 65535u, 2u}) {
    std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    // With a 65536-byte buffer, 1 and 7 are gathered; 65536 flushes those 8 and fills the buffer
    // exactly; 3 flushes again; 200000 flushes the 3 and goes straight to the file; 65535 is
    // buffered; 2 would make 65537, so it flushes first. The last 2 bytes wait for commit.
    ASSERT_TRUE(f.write(piece.data(), piece.size(), &error));
    expected += piece;
  }
  ASSERT_TRUE(f.commit(&error));
  EXPECT_EQ(expected, read_file("big"));
  EXPECT_EQ("big ", listing());
}

TEST(AtomicWrite, FailureOrDiscardLeavesTheOldFileAndNoTemporary) {
  ScopedTempDir dir;
  write_file("keep", "old");
  {
    AtomicFile f;
    int error = 0;
    ASSERT_TRUE(f.begin("keep", &error));
    ASSERT_TRUE(f.write("new", 3, &error));
    // The destructor discards once more at the closing brace, which must do nothing the second
    // time.
    f.discard();
  }
  {
    // Left uncommitted: going out of scope discards it.
    AtomicFile f;
    int error = 0;
    ASSERT_TRUE(f.begin("keep", &error));
    ASSERT_TRUE(f.write("new", 3, &error));
  }
  EXPECT_EQ("old", read_file("keep"));
  EXPECT_EQ("keep ", listing());

  int error = 0;
  // A missing folder looks like a free name to the check for an existing file, so the error comes
  // from creating the temporary file.
  EXPECT_FALSE(write_file_atomically("no/such/dir", "x", 1, &error));
  EXPECT_EQ(ENOENT, error);
}

// Only a regular file that may be written is replaced; whatever else holds
// the name is refused before anything is written, and stays as it was.
TEST(AtomicWrite, RefusesWhatIsNoWritableRegularFile) {
  const struct {
    const char* what;
    int refusal;
    void (*make)();
  } cases[] = {
      {"a directory", FILE_REFUSED_DIRECTORY, [] { std::filesystem::create_directory("out"); }},
      {"a FIFO", FILE_REFUSED_PIPE, [] { mkfifo("out", 0644); }},
      {"a link to a device", FILE_REFUSED_LINK, [] { symlink("/dev/null", "out"); }},
      {"a link to a file", FILE_REFUSED_LINK, [] { symlink("target", "out"); }},
      {"a dangling link", FILE_REFUSED_LINK, [] { symlink("nowhere", "out"); }},
      {"a socket", FILE_REFUSED_SOCKET,
       [] {
         int s = socket(AF_UNIX, SOCK_STREAM, 0);
         struct sockaddr_un a = {};
         a.sun_family = AF_UNIX;
         std::strcpy(a.sun_path, "out");
         // bind creates the name "out" in the directory, and it remains after the socket is
         // closed.
         bind(s, reinterpret_cast<struct sockaddr*>(&a), sizeof a);
         close(s);
       }},
      {"a file without write permission", FILE_REFUSED_READ_ONLY,
       [] {
         write_file("out", "old");
         // With no write bit for anyone, the refusal holds even when the tests run as root.
         chmod("out", 0444);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    write_file("target", "kept");
    c.make();
    struct stat before, after;
    // lstat looks at the link itself; stat would follow it and fail on the dangling one.
    ASSERT_EQ(0, lstat("out", &before));
    int error = 0;
    EXPECT_FALSE(write_file_atomically("out", "new", 3, &error));
    EXPECT_EQ(c.refusal, error);
    EXPECT_NE(std::string(""), file_error_text(error));
    ASSERT_EQ(0, lstat("out", &after));
    // A replacement by rename would bring a new inode, so the same number shows that the old entry
    // stayed.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ("kept", read_file("target"));
    EXPECT_EQ("out target ", listing());
  }
  EXPECT_STREQ("c'est un tube", file_error_text(FILE_REFUSED_PIPE));
  EXPECT_STREQ(std::strerror(ENOSPC), file_error_text(ENOSPC));
}

// The new file takes the mode of the one it replaces.
TEST(AtomicWrite, ReplacedFileKeepsItsMode) {
  // Each mode has the owner's write bit, without which the replacement would be refused as
  // read-only. 0200 shows that the old file need not be readable.
  for (mode_t mode : {0600u, 0640u, 0755u, 0200u}) {
    SCOPED_TRACE(mode);
    ScopedTempDir dir;
    write_file("out", "old");
    chmod("out", mode);
    int error = 0;
    ASSERT_TRUE(write_file_atomically("out", "new", 3, &error));
    struct stat st;
    ASSERT_EQ(0, stat("out", &st));
    EXPECT_EQ(mode, st.st_mode & 0777u);
    // Makes the 0200 file readable again for the check below.
    chmod("out", 0600);
    EXPECT_EQ("new", read_file("out"));
  }
}

// A plain write replaces what was there, shorter or longer, and leaves no
// other file; a missing folder gives its error number and no file.
TEST(WholeWrite, ReplacesTheFileOrFailsWithItsError) {
  ScopedTempDir dir;
  int error = 0;
  ASSERT_TRUE(write_whole_file("f", "a longer text", 13, &error));
  // Without truncation the 5 bytes would leave "shortger text".
  ASSERT_TRUE(write_whole_file("f", "short", 5, &error));
  EXPECT_EQ("short", read_file("f"));
  EXPECT_EQ("f ", listing());
  EXPECT_FALSE(write_whole_file("no/f", "x", 1, &error));
  EXPECT_EQ(ENOENT, error);
  EXPECT_EQ("f ", listing());
}

// A rename that must not replace refuses whatever stands at the new name,
// even an empty folder, and leaves both names as they were.
TEST(Rename, ANewNameOnlyWhereNothingStands) {
  ScopedTempDir dir;
  std::filesystem::create_directory("empty");
  std::filesystem::create_directory("full");
  write_file("full/mine", "mine");
  write_file("file", "mine");
  // The empty folder is the telling case: a plain rename of a folder would silently take its
  // place, while the full folder and the file would stop it anyway.
  for (const char* taken : {"empty", "full", "file"}) {
    SCOPED_TRACE(taken);
    std::filesystem::create_directory("from");
    write_file("from/new", "new");
    int error = 0;
    EXPECT_FALSE(file_rename_new("from", taken, &error));
    EXPECT_EQ(EEXIST, error);
    EXPECT_EQ("empty file from full ", listing());
    EXPECT_EQ("mine", read_file("full/mine"));
    EXPECT_EQ("mine", read_file("file"));
    std::filesystem::remove_all("from");
  }
  std::filesystem::create_directory("from");
  write_file("from/new", "new");
  int error = 0;
  ASSERT_TRUE(file_rename_new("from", "free", &error)) << error;
  EXPECT_EQ("new", read_file("free/new"));
  EXPECT_EQ("empty file free full ", listing());
}

TEST(Rename, AnExchangeSwapsTwoFoldersOrNeither) {
  ScopedTempDir dir;
  std::filesystem::create_directory("a");
  std::filesystem::create_directory("b");
  write_file("a/f", "in a");
  write_file("b/f", "in b");
  int error = 0;
  ASSERT_TRUE(file_exchange("a", "b", &error)) << error;
  EXPECT_EQ("in b", read_file("a/f"));
  EXPECT_EQ("in a", read_file("b/f"));
  EXPECT_FALSE(file_exchange("a", "missing", &error));
  EXPECT_EQ(ENOENT, error);
  EXPECT_EQ("a b ", listing());
  // Still the contents from the first exchange: the failed one moved nothing.
  EXPECT_EQ("in b", read_file("a/f"));
}

}  // namespace
