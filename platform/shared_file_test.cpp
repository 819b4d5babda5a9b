/*
 * Checks on real files that a held folder lock shuts out another process, that the cleanup removes
 * only names a killed writer could have left, and which name a rewrite must replace. Each test
 * begins with its own ScopedTempDir and uses relative names.
 */
#include "platform/shared_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(FolderLock, KeepsASecondHolderOutUntilReleased) {
  ScopedTempDir dir;
  FolderLock held;
  int error = 0;
  ASSERT_TRUE(held.lock("notes", 0, &error));
  // Another process: flock locks belong to the open file, so a child that
  // opens the folder itself competes as another program would.
  pid_t child = fork();
  if (child == 0) {
    FolderLock other;
    int err = 0;
    // Tries at 0, 5, up to 30 ms, then gives up with EWOULDBLOCK.
    bool got = other.lock("notes", 30, &err);
    // Leaves without running destructors: the child's copy of held shares the parent's open file,
    // so its LOCK_UN would release the parent's lock.
    _exit(!got && err == EWOULDBLOCK ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(0, WEXITSTATUS(status));
  held.unlock();
  FolderLock again;
  EXPECT_TRUE(again.lock("notes", 0, &error));
  EXPECT_FALSE(FolderLock().lock("no-such-folder/notes", 0, &error));
  EXPECT_EQ(ENOENT, error);
}

TEST(StaleTemporaries, OnlyTheWritersLeftoversGo) {
  ScopedTempDir dir;
  for (const char* name : {"n.notes", "n.notes.zt-Ab12Cd", "n.notes.zt-Ab12C", "n.notes.zt-Ab12Cd7",
                           "n.notes.backup", "m.notes.zt-Ab12Cd", "n.notes.zt-A-12Cd"})
    write_file(name, "x");
  // This name and the link's pass the prefix, length and character tests; only the lstat check for
  // a regular file keeps them.
  std::filesystem::create_directory("n.notes.zt-dir000");
  symlink("n.notes", "n.notes.zt-link00");
  remove_stale_temporaries("n.notes", ".zt-");
  EXPECT_FALSE(file_exists("n.notes.zt-Ab12Cd"));
  for (const char* kept : {"n.notes", "n.notes.zt-Ab12C", "n.notes.zt-Ab12Cd7", "n.notes.backup",
                           "m.notes.zt-Ab12Cd", "n.notes.zt-A-12Cd", "n.notes.zt-dir000", "n.notes.zt-link00"})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(kept))) << kept;
}

TEST(FileToRewrite, RegularMissingLinkedAndRefused) {
  ScopedTempDir dir;
  write_file("real", "x");
  std::filesystem::create_directory("d");
  symlink("real", "link");
  symlink("d", "link-to-dir");
  symlink("nowhere", "dangling");
  std::string target;
  int error = 0;
  FileKind kind;
  EXPECT_TRUE(file_to_rewrite("real", target, &error, &kind));
  EXPECT_EQ("real", target);
  EXPECT_TRUE(file_to_rewrite("absent", target, &error, &kind));
  EXPECT_EQ("absent", target);
  ASSERT_TRUE(file_to_rewrite("link", target, &error, &kind));
  // The target comes from realpath as an absolute path, so the files are compared, not the names.
  EXPECT_TRUE(same_file(target.c_str(), "real"));
  EXPECT_NE("link", target);
  EXPECT_FALSE(file_to_rewrite("d", target, &error, &kind));
  EXPECT_EQ(FILE_DIRECTORY, kind);
  EXPECT_EQ(EISDIR, error);
  EXPECT_FALSE(file_to_rewrite("link-to-dir", target, &error, &kind));
  EXPECT_EQ(FILE_DIRECTORY, kind);
  // Unlike "absent", lstat finds the link itself, and realpath then fails with ENOENT.
  EXPECT_FALSE(file_to_rewrite("dangling", target, &error, &kind));
  EXPECT_EQ(ENOENT, error);
}

}  // namespace
