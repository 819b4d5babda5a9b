// The folder an atlas is written into. The new atlas is built in a folder
// beside the one asked for and swapped in whole at the end, so that the
// folder holds either the previous atlas or the new one, never a part.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The file that marks a folder as an atlas: only a folder holding it (or an
// empty one) is ever replaced.
constexpr const char* ATLAS_MARK = "zarnik-atlas.txt";
// The copy of the user's notes that the atlas was made with.
constexpr const char* NOTES_COPY = "zarnik-notes.txt";

struct Site {
  std::string target;    // the folder asked for
  std::string building;  // the folder the new atlas is written to
  bool committed = false;
  // Held while the folder is built, so that the next build knows a folder
  // left by a build that was killed from one being built now.
  int lock = -1;
  // What site_write wrote, for the closing line; written from any thread.
  std::atomic<uint64_t> files{0};
  std::atomic<uint64_t> bytes{0};
  // For tests: called by site_commit just before each step that puts the
  // new atlas in the target's place, so that a test can make another
  // program change the target at that very moment.
  std::function<void()> before_swap;
};

// Checks that target is missing, empty or an atlas, removes the folders
// beside it that builds killed before their end left, and creates the
// folder beside it that the new atlas is built in. False with a one-line
// message.
bool site_open(Site& site, const std::string& target, std::string* failure);

// The path of a file of the atlas being built, from the atlas's folder.
std::string site_path(const Site& site, const std::string& relative);

// Creates a subfolder of the atlas being built.
bool site_make_folder(const Site& site, const std::string& relative, std::string* failure);

// Writes a file of the atlas being built; safe from several threads at once.
bool site_write(Site& site, const std::string& relative, const std::string& content,
                std::string* failure);

// Marks the new atlas and swaps it in for the target; the previous atlas, if
// any, is removed. What stands at the target is looked at again as it is
// swapped out: anything but an atlas or an empty folder is left there, and
// the build fails.
bool site_commit(Site& site, std::string* failure);

// Removes the folder being built unless it was committed.
void site_abandon(Site& site);
