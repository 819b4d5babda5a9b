#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "notes/notes.h"
#include "platform/console.h"
#include "platform/shared_file.h"
#include "tests/support/test_support.h"

namespace {

const NotesImage IMAGE{0x40, 0xABCDEF01, 0x80};
const char HEADER[] = "# zarnik notes: image 64 ABCDEF01\n";

int32_t no_table(std::string_view) { return -1; }

LoadOutcome load(NotesStore& store, const std::string& path, std::vector<LineProblem>* problems = nullptr) {
  return load_notes(store, path, IMAGE, owner_of_each(no_table), problems);
}

ChangeOutcome change(NotesStore& store, ChangeKind kind, int32_t address, const char* text = "") {
  return change_notes(store, NoteChange{kind, address, text});
}

void append_file(const std::string& name, const std::string& bytes) { write_file(name, read_file(name) + bytes); }

std::string name_at(const NotesStore& store, int32_t address) {
  const Note* n = note_at(*notes_now(store), address);
  return n ? std::string(n->name) : "(none)";
}

// A reader's snapshot keeps the texts its notes lie in: the changes and a
// new load replace the store's document, never what the snapshot reads.
TEST(NotesStore, SnapshotReadsRightAfterItsDocumentIsReplaced) {
  ScopedTempDir dir;
  write_file("n.notes", std::string(HEADER) + "00010\tFIRST\tthe first words\n00020\t\tone\n00020\t\ttwo\n");
  NotesStore store;
  load(store, "n.notes");
  std::shared_ptr<const NoteSet> snapshot = notes_now(store);
  ASSERT_EQ(CHANGE_DONE, change(store, SET_NAME, 0x10, "SECOND").refusal);
  ASSERT_EQ(CHANGE_DONE, change(store, SET_COMMENT, 0x20, "replaced").refusal);
  write_file("n.notes", std::string(HEADER) + "00030\tOTHER\n");
  load(store, "n.notes");
  ASSERT_EQ("(none)", name_at(store, 0x10));

  const Note* first = note_at(*snapshot, 0x10);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("FIRST", first->name);
  EXPECT_EQ("the first words", first->comments);
  const Note* second = note_at(*snapshot, 0x20);
  ASSERT_NE(nullptr, second);
  std::vector<std::string> lines;
  for (std::string_view line : second->comment_lines()) lines.emplace_back(line);
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), lines);
  EXPECT_EQ(0x10, note_address_of(*snapshot, "FIRST"));
  EXPECT_EQ(nullptr, note_at(*snapshot, 0x30));
}

TEST(NotesStore, MissingFileIsCreatedAtTheFirstChange) {
  ScopedTempDir dir;
  NotesStore store;
  LoadOutcome loaded = load(store, "ROM.BIN.notes");
  EXPECT_TRUE(loaded.missing);
  EXPECT_TRUE(notes_now(store)->notes.empty());
  EXPECT_FALSE(file_exists("ROM.BIN.notes"));
  ChangeOutcome o = change(store, SET_NAME, 0x12, "START");
  EXPECT_TRUE(o.written);
  EXPECT_EQ(std::string(HEADER) + "00012\tSTART\n", read_file("ROM.BIN.notes"));
  // A refusal writes nothing and changes nothing.
  write_file("ROM.BIN.notes", std::string(HEADER) + "00012\tSTART\n# kept\n");
  o = change(store, SET_NAME, 0x13, "START");
  EXPECT_EQ(CHANGE_NAME_TAKEN, o.refusal);
  EXPECT_EQ(std::string(HEADER) + "00012\tSTART\n# kept\n", read_file("ROM.BIN.notes"));
}

TEST(NotesStore, TwoMonitorsKeepEachOthersChanges) {
  ScopedTempDir dir;
  write_file("n.notes", "# ours\n30\tOLD\n");
  NotesStore a, b;
  load(a, "n.notes");
  load(b, "n.notes");
  EXPECT_TRUE(change(a, SET_NAME, 0x10, "FROM_A").written);
  EXPECT_TRUE(change(b, SET_COMMENT, 0x20, "from b").written);
  EXPECT_TRUE(change(a, REMOVE_NAME, 0x30).written);
  EXPECT_EQ(std::string(HEADER) + "# ours\n00010\tFROM_A\n00020\t\tfrom b\n", read_file("n.notes"));
  // Each sees the other's notes from its next change on, and a name the
  // other took in the meantime is refused.
  EXPECT_EQ(CHANGE_NAME_TAKEN, change(b, SET_NAME, 0x40, "FROM_A").refusal);
  EXPECT_EQ("FROM_A", name_at(b, 0x10));
  EXPECT_EQ("(none)", name_at(b, 0x30));
}

TEST(NotesStore, UnwritableFileKeepsTheNoteForTheSession) {
  ScopedTempDir dir;
  std::filesystem::create_directory("n.notes");
  NotesStore store;
  LoadOutcome loaded = load(store, "n.notes");
  EXPECT_TRUE(loaded.unreadable);
  EXPECT_EQ("c'est un répertoire", loaded.failure);
  ChangeOutcome o = change(store, SET_NAME, 0x10, "KEPT");
  EXPECT_EQ(CHANGE_DONE, o.refusal);
  EXPECT_FALSE(o.written);
  EXPECT_EQ("c'est un répertoire", o.failure);
  EXPECT_EQ("KEPT", name_at(store, 0x10));

  // A folder that is missing at first: the note waits and goes into the
  // file with the first change that can be written.
  NotesStore later;
  load(later, "sub/n.notes");
  o = change(later, SET_NAME, 0x10, "FIRST");
  EXPECT_FALSE(o.written);
  EXPECT_EQ(ENOENT, o.error);
  std::filesystem::create_directory("sub");
  EXPECT_TRUE(change(later, SET_COMMENT, 0x20, "second").written);
  EXPECT_EQ(std::string(HEADER) + "00010\tFIRST\n00020\t\tsecond\n", read_file("sub/n.notes"));
}

// A write that the disk cannot hold (the limit on a file's size stands in
// for a full disk) or a folder that may not be written: a message, the old
// file whole, no temporary file, and the note kept for the session until a
// later change can write it.
TEST(NotesStore, AFullDiskOrAReadOnlyFolderLeavesTheOldFileWhole) {
  ScopedTempDir dir;
  NotesStore store;
  load(store, "n.notes");
  ASSERT_TRUE(change(store, SET_NAME, 0x10, "OLD").written);
  const std::string before = read_file("n.notes");

  struct rlimit limit, small;
  getrlimit(RLIMIT_FSIZE, &limit);
  small = limit;
  small.rlim_cur = before.size() + 8;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  ChangeOutcome o = change(store, SET_COMMENT, 0x20, "a comment longer than the room that is left");
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(o.written);
  EXPECT_EQ(EFBIG, o.error);
  EXPECT_EQ(before, read_file("n.notes"));
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(std::string::npos, e.path().filename().string().find(NOTES_TEMP_INFIX)) << e.path();
  ASSERT_NE(nullptr, note_at(*notes_now(store), 0x20));

  ASSERT_TRUE(change(store, SET_NAME, 0x30, "NEXT").written);
  EXPECT_EQ(std::string(HEADER) + "00010\tOLD\n00020\t\ta comment longer than the room that is left\n00030\tNEXT\n",
            read_file("n.notes"));

  // The superuser writes in any folder: the rest needs another user.
  if (geteuid() == 0) return;
  std::filesystem::create_directory("ro");
  NotesStore locked;
  load(locked, "ro/n.notes");
  chmod("ro", 0555);
  o = change(locked, SET_NAME, 0x10, "KEPT");
  chmod("ro", 0755);
  EXPECT_FALSE(o.written);
  EXPECT_EQ(EACCES, o.error);
  EXPECT_EQ("KEPT", name_at(locked, 0x10));
  EXPECT_FALSE(std::filesystem::exists("ro/n.notes"));
}

TEST(NotesStore, AFileThatCannotBeReadIsNeverWrittenOver) {
  ScopedTempDir dir;
  ASSERT_EQ(0, mkfifo("n.notes", 0644));
  NotesStore store;
  load(store, "n.notes");
  ChangeOutcome o = change(store, SET_NAME, 0x10, "X1");
  EXPECT_FALSE(o.written);
  struct stat st;
  ASSERT_EQ(0, lstat("n.notes", &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(NotesStore, LinkStaysALinkAndLeftoversOfKilledWritersGo) {
  ScopedTempDir dir;
  std::filesystem::create_directory("shared");
  write_file("shared/real.notes", "10\tTEN\n");
  write_file(std::string("shared/real.notes") + NOTES_TEMP_INFIX + "aB3dE9", "half a fi");
  write_file("shared/real.notes.keepme", "mine");
  ASSERT_EQ(0, symlink("shared/real.notes", "n.notes"));
  NotesStore store;
  load(store, "n.notes");
  EXPECT_EQ("TEN", name_at(store, 0x10));
  EXPECT_FALSE(file_exists(std::string("shared/real.notes") + NOTES_TEMP_INFIX + "aB3dE9"));
  EXPECT_TRUE(file_exists("shared/real.notes.keepme"));
  EXPECT_TRUE(change(store, SET_NAME, 0x20, "TWENTY").written);
  EXPECT_TRUE(std::filesystem::is_symlink("n.notes"));
  EXPECT_EQ(std::string(HEADER) + "00010\tTEN\n00020\tTWENTY\n", read_file("shared/real.notes"));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("shared")) names.push_back(e.path().filename());
  EXPECT_EQ(2u, names.size());  // no temporary file left
}

// A hand edit appended without the lock between the monitor's read and its
// rename: the monitor reads the file again and the edit stays.
TEST(NotesStore, AHandEditJustBeforeTheRenameIsKept) {
  ScopedTempDir dir;
  write_file("n.notes", std::string(HEADER) + "00010\tOLD\n");
  NotesStore store;
  load(store, "n.notes");
  int edits = 0;
  store.before_replace = [&](const std::string& path) {
    if (edits++ == 0) append_file(path, "00030\tHAND\n");
  };
  EXPECT_TRUE(change(store, SET_NAME, 0x20, "MINE").written);
  EXPECT_EQ(2, edits);
  EXPECT_EQ(std::string(HEADER) + "00010\tOLD\n00020\tMINE\n00030\tHAND\n", read_file("n.notes"));
  EXPECT_EQ("HAND", name_at(store, 0x30));
  // A file that changes at every try is left to its writer.
  store.before_replace = [](const std::string& path) { append_file(path, "# again\n"); };
  ChangeOutcome o = change(store, SET_NAME, 0x40, "LATER");
  EXPECT_FALSE(o.written);
  EXPECT_FALSE(o.failure.empty());
  EXPECT_EQ("LATER", name_at(store, 0x40));
  EXPECT_EQ(std::string::npos, read_file("n.notes").find("LATER"));
}

// Only a notes file is rewritten: one with the header, or one whose lines
// mostly read as notes; a link at the notes' path answers to the same rule.
TEST(NotesStore, AFileThatIsNoNotesFileIsNeverRewritten) {
  struct Case {
    const char* name;
    std::string text;
    bool writable;
  } const CASES[] = {
      {"entries lines", "=SAVPTR EQU #00010\r\n=SAVE EQU #00020\r\n=GETPTR EQU #00030\r\n", false},
      {"prose", "my thesis\nchapter one\n10\tone line that reads\n", false},
      {"bytes", std::string("\x8F\x02\x00\n\xFF\xFE\n\x01\x02\x03\n", 11), false},
      {"hand notes with a typo", "10\tONE\n20\tTWO\nzz\tTHREE\n", true},
      {"the header, lines unreadable", "# zarnik notes: image 64 ABCDEF01\nfoo\nbar\n", true},
      {"comments only", "# mine\n\n", true},
      {"empty", "", true},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    write_file("n.notes", c.text);
    NotesStore store;
    LoadOutcome loaded = load(store, "n.notes");
    EXPECT_EQ(!c.writable, loaded.refused);
    ChangeOutcome o = change(store, SET_NAME, 0x50, "NEW");
    EXPECT_EQ(c.writable, o.written);
    EXPECT_EQ("NEW", name_at(store, 0x50));
    if (c.writable) {
      EXPECT_NE(std::string::npos, read_file("n.notes").find("00050\tNEW\n"));
    } else {
      EXPECT_EQ(c.text, read_file("n.notes"));
    }
  }
  // A hand file's typo stays, as any line that cannot be used.
  ScopedTempDir dir;
  write_file("thesis.txt", "my thesis\nchapter one\n");
  ASSERT_EQ(0, symlink("thesis.txt", "n.notes"));
  NotesStore store;
  load(store, "n.notes");
  EXPECT_FALSE(change(store, SET_NAME, 0x50, "NEW").written);
  EXPECT_EQ("my thesis\nchapter one\n", read_file("thesis.txt"));
}

// The image and the entries and index files are refused whatever leads to
// them, an index file by its path before it exists.
TEST(NotesStore, TheImageAndTheTablesFilesAreNeverNotes) {
  ScopedTempDir dir;
  std::filesystem::create_directory("sub");
  write_file("ROM.BIN", std::string(HEADER) + "00010\tLOOKS_LIKE_NOTES\n");
  write_file("T.ADD", "10\tA\n");
  ASSERT_EQ(0, symlink("../ROM.BIN", "sub/link.notes"));
  for (const char* path : {"ROM.BIN", "./T.ADD", "sub/link.notes", "sub/../T.IDX"}) {
    SCOPED_TRACE(path);
    NotesStore store;
    store.not_notes = {"ROM.BIN", "T.ADD", "T.IDX"};
    LoadOutcome loaded = load(store, path);
    EXPECT_TRUE(loaded.refused);
    EXPECT_TRUE(notes_now(store)->notes.empty());
    ChangeOutcome o = change(store, SET_NAME, 0x50, "NEW");
    EXPECT_FALSE(o.written);
    EXPECT_FALSE(o.failure.empty());
  }
  EXPECT_EQ(std::string(HEADER) + "00010\tLOOKS_LIKE_NOTES\n", read_file("ROM.BIN"));
  EXPECT_EQ("10\tA\n", read_file("T.ADD"));
  EXPECT_FALSE(file_exists("T.IDX"));
  // A link planted after the load is caught at the change.
  NotesStore store;
  store.not_notes = {"ROM.BIN"};
  load(store, "late.notes");
  ASSERT_EQ(0, symlink("ROM.BIN", "late.notes"));
  EXPECT_FALSE(change(store, SET_NAME, 0x50, "NEW").written);
  EXPECT_EQ(std::string(HEADER) + "00010\tLOOKS_LIKE_NOTES\n", read_file("ROM.BIN"));
}

TEST(NotesStore, ALockHeldTooLongIsTold) {
  ScopedTempDir dir;
  NotesStore store;
  load(store, "n.notes");
  FolderLock other;
  int error = 0;
  ASSERT_TRUE(other.lock("n.notes", 0, &error));
  store.lock_wait_ms = 20;
  ChangeOutcome o = change(store, SET_NAME, 0x10, "WAITED");
  EXPECT_FALSE(o.written);
  EXPECT_EQ(EWOULDBLOCK, o.error);
  other.unlock();
  EXPECT_TRUE(change(store, SET_NAME, 0x20, "NEXT").written);
  EXPECT_EQ(std::string(HEADER) + "00010\tWAITED\n00020\tNEXT\n", read_file("n.notes"));
}

}  // namespace

namespace {

// A writer killed outright at random moments of many rewrites: the file
// under its name is always a whole one, and the next load removes the
// temporary file that the kill left.
TEST(NotesKilledWhileWriting, FileIsAlwaysWhole) {
  ScopedTempDir dir;
  const int count = 3000;
  const NotesImage image{0x10000, 0x1, 0x20000};
  std::string text;
  for (int k = 0; k < count; ++k) {
    char line[48];
    std::snprintf(line, sizeof line, "%05X\tN%d\tversion 0\n", 0x10000 + k, k);
    text += line;
  }
  write_file("n.notes", text);
  std::mt19937 random(2718);
  int killed_mid_write = 0;
  // At least thirty kills, and on until a few have hit a write in the
  // middle: a slow build spends more of its time outside the writes.
  int attempt = 0;
  for (; attempt < 30 || (killed_mid_write < 3 && attempt < 400); ++attempt) {
    // The kill's moment is counted from the end of the child's load, so
    // that a slow build (the sanitizers') still kills it among its writes.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      NotesStore store;
      load_notes(store, "n.notes", image, nullptr, nullptr);
      char go = 1;
      if (write(ready[1], &go, 1) != 1) _exit(1);
      for (int k = 0;; ++k)
        change_notes(store, NoteChange{SET_COMMENT, 0x10000 + (k % count), "version " + std::to_string(k)});
    }
    close(ready[1]);
    char go = 0;
    ssize_t loaded = read(ready[0], &go, 1);
    close(ready[0]);
    usleep(static_cast<useconds_t>(random() % 40000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(1, loaded) << "the writer did not load its notes";
    for (const auto& e : std::filesystem::directory_iterator("."))
      killed_mid_write += e.path().filename().string().find(NOTES_TEMP_INFIX) != std::string::npos;

    std::string now = read_file("n.notes");
    NotesDocument doc;
    std::vector<LineProblem> problems;
    parse_notes(now, image, nullptr, doc, &problems);
    ASSERT_EQ(static_cast<size_t>(count), doc.set.notes.size()) << "attempt " << attempt;
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(now, doc.has_header ? format_notes(doc, image) : text);
    NotesStore next;
    load_notes(next, "n.notes", image, nullptr, nullptr);
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_EQ(std::string::npos, e.path().filename().string().find(NOTES_TEMP_INFIX));
  }
  // Some kills must have hit a write in the middle, or the test showed nothing.
  EXPECT_GT(killed_mid_write, 0) << attempt << " attempts";
}

}  // namespace
