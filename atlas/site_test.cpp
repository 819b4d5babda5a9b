#include "atlas/site.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Every path under folder, relative to it.
std::string tree(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) names.insert(fs::relative(e.path(), folder).string());
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

// The names in folder itself.
std::string top(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

bool build(const std::string& target, const std::string& page, std::string* failure,
           const std::function<void()>& before_swap = nullptr) {
  Site site;
  site.before_swap = before_swap;
  bool ok = site_open(site, target, failure) && built_folder_make(site, "entry", failure) &&
            built_folder_write(site, page, "<p>" + page + "</p>", failure) && built_folder_commit(site, failure);
  built_folder_abandon(site);
  return ok;
}

TEST(Site, CreatedThenReplacedWholeWithNothingLeftBeside) {
  ScopedTempDir dir;
  std::string failure;
  ASSERT_TRUE(build("atlas", "entry/00100.html", &failure)) << failure;
  EXPECT_EQ("atlas ", top("."));
  EXPECT_EQ("entry entry/00100.html zarnik-atlas.txt ", tree("atlas"));
  ASSERT_TRUE(build("atlas/", "entry/00200.html", &failure)) << failure;
  EXPECT_EQ("atlas ", top("."));
  EXPECT_EQ("entry entry/00200.html zarnik-atlas.txt ", tree("atlas"));
  EXPECT_EQ("<p>entry/00200.html</p>", read_file("atlas/entry/00200.html"));
}

TEST(Site, AnEmptyFolderIsTakenAnyOtherRefusedUntouched) {
  ScopedTempDir dir;
  std::string failure;
  fs::create_directory("empty");
  EXPECT_TRUE(build("empty", "entry/00100.html", &failure)) << failure;

  struct Case {
    const char* name;
    const char* file;  // what the folder holds
    const char* said;  // in the message
  };
  const Case CASES[] = {
      {"notes", "notes/todo.txt", "todo.txt"},
      // Names an atlas uses, without the mark, are someone else's.
      {"site", "site/index.html", "zarnik-atlas.txt"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    fs::create_directory(c.name);
    write_file(c.file, "mine");
    failure.clear();
    EXPECT_FALSE(build(c.name, "entry/00100.html", &failure));
    EXPECT_NE(std::string::npos, failure.find(c.name)) << failure;
    EXPECT_NE(std::string::npos, failure.find(c.said)) << failure;
    EXPECT_EQ("mine", read_file(c.file));
    EXPECT_EQ(fs::path(c.file).filename().string() + " ", tree(c.name));
  }
  // A marked atlas with something of the user's in it is no atlas either.
  write_file("empty/notes.txt", "mine");
  EXPECT_FALSE(build("empty", "entry/00200.html", &failure));
  EXPECT_EQ("mine", read_file("empty/notes.txt"));

  write_file("file", "mine");
  EXPECT_FALSE(build("file", "entry/00100.html", &failure));
  EXPECT_EQ("mine", read_file("file"));
  EXPECT_EQ("empty empty/entry empty/entry/00100.html empty/notes.txt empty/zarnik-atlas.txt file notes "
            "notes/todo.txt site site/index.html ",
            tree("."));
}

// A symbolic link to a folder is written through: the atlas replaces the
// folder it leads to, and the link stays a link.
TEST(Site, ALinkToAFolderIsTheFolder) {
  ScopedTempDir dir;
  std::string failure;
  fs::create_directory("real");
  fs::create_directory_symlink("real", "link");
  ASSERT_TRUE(build("link", "entry/00100.html", &failure)) << failure;
  ASSERT_TRUE(build("link/", "entry/00200.html", &failure)) << failure;
  EXPECT_TRUE(fs::is_symlink("link"));
  EXPECT_EQ("entry entry/00200.html zarnik-atlas.txt ", tree("real"));
  EXPECT_EQ("link real ", top("."));
}

// A failed build leaves the previous atlas as it was and nothing beside it.
TEST(Site, AFailedBuildLeavesThePreviousAtlas) {
  ScopedTempDir dir;
  std::string failure;
  ASSERT_TRUE(build("atlas", "entry/00100.html", &failure)) << failure;
  Site site;
  ASSERT_TRUE(site_open(site, "atlas", &failure)) << failure;
  EXPECT_FALSE(built_folder_write(site, "missing/00200.html", "x", &failure));
  EXPECT_NE(std::string::npos, failure.find("atlas/missing/00200.html impossible (2)")) << failure;
  built_folder_abandon(site);
  EXPECT_EQ("atlas atlas/entry atlas/entry/00100.html atlas/zarnik-atlas.txt ", tree("."));
}

// The parent of a folder to be made must exist: nothing is made above it.
TEST(Site, AMissingParentIsAFailure) {
  ScopedTempDir dir;
  std::string failure;
  EXPECT_FALSE(build("no/atlas", "entry/00100.html", &failure));
  EXPECT_NE(std::string::npos, failure.find("(2)")) << failure;
  EXPECT_EQ("", tree("."));
}

// Whatever comes to stand at the target while the atlas is built, up to the
// instant of the swap, is the user's: it stays, and the build fails.
TEST(Site, WhatAppearsAtTheTargetDuringTheBuildIsKept) {
  struct Case {
    const char* name;
    bool atlas_before;  // an atlas stands at the target when the build begins
    int at_step;        // the step of the swap just before which it appears
    bool folder;        // a folder holding thesis.txt, or a file
    const char* said;
  };
  const Case CASES[] = {
      {"a folder where there was none", false, 1, true, "thesis.txt"},
      {"a file where there was none", false, 1, false, "autre chose qu'un répertoire"},
      {"a folder for the atlas, after it was looked at", true, 2, true, "thesis.txt"},
      {"a file for the atlas, after it was looked at", true, 2, false, "autre chose qu'un répertoire"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    std::string failure;
    if (c.atlas_before) {
      ASSERT_TRUE(build("site2", "entry/00100.html", &failure)) << failure;
    }
    int step = 0;
    auto appear = [&] {
      if (++step != c.at_step) return;
      if (c.atlas_before) fs::rename("site2", "aside");
      if (c.folder) {
        fs::create_directory("site2");
        write_file("site2/thesis.txt", "precious");
      } else {
        write_file("site2", "precious");
      }
    };
    EXPECT_FALSE(build("site2", "entry/00200.html", &failure, appear));
    EXPECT_EQ(c.at_step, step);
    EXPECT_NE(std::string::npos, failure.find("site2")) << failure;
    EXPECT_NE(std::string::npos, failure.find(c.said)) << failure;
    // Nothing is left beside it either; the atlas the test moved aside
    // stays whole.
    std::string expected = c.atlas_before ? "aside aside/entry aside/entry/00100.html aside/zarnik-atlas.txt " : "";
    EXPECT_EQ(expected + (c.folder ? "site2 site2/thesis.txt " : "site2 "), tree("."));
    EXPECT_EQ("precious", read_file(c.folder ? "site2/thesis.txt" : "site2"));
  }
}

}  // namespace
