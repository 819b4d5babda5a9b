// A folder that a program writes whole or not at all (the atlas, the
// source): the new folder is built beside the one asked for and swapped in
// at the end, so that the folder holds either the previous one or the new
// one, never a part. Only a folder of the same kind (or an empty one) is
// ever replaced; its kind says how to know one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct FolderKind {
  // The file that marks a folder of the kind: only a folder holding it (or
  // an empty one) is replaced.
  const char* mark;
  // What commit writes into the mark; nullptr when the writer writes the
  // mark itself, as one of its files.
  const char* mark_text;
  // Whether a name may stand at the folder's top; any other is the user's.
  bool (*owns)(const std::string& name);
  // The lock inside a folder being built; removed just before the folder is
  // swapped in, so that a finished folder never holds it.
  const char* building_lock;
  // The messages (untranslated, marked for the catalog where the kind is
  // defined), each "%s" in order: a target of other files (the target, what
  // it holds); a target that stopped being a folder while it was built (the
  // target); one that came to hold other files meanwhile (the target, what
  // it holds).
  const char* not_ours;
  const char* became_no_folder;
  const char* became_not_ours;
};

struct BuiltFolder {
  std::string target;    // the folder asked for
  std::string building;  // the folder the new one is written to
  bool committed = false;
  // Held while the folder is built, so that the next build knows a folder
  // left by a build that was killed from one being built now.
  int lock = -1;
  // What built_folder_write wrote, for the closing line; written from any
  // thread.
  std::atomic<uint64_t> files{0};
  std::atomic<uint64_t> bytes{0};
  // For tests: called by built_folder_commit just before each step that
  // puts the new folder in the target's place, so that a test can make
  // another program change the target at that very moment.
  std::function<void()> before_swap;
  const FolderKind* kind = nullptr;
};

// Checks that target is missing, empty or of the kind, removes the folders
// beside it that builds killed before their end left, and creates the
// folder beside it that the new one is built in. False with a one-line
// message.
bool built_folder_open(BuiltFolder& folder, const FolderKind& kind, const std::string& target,
                       std::string* failure);

// The path of a file of the folder being built, from the folder's top.
std::string built_folder_path(const BuiltFolder& folder, const std::string& relative);

// Creates a subfolder of the folder being built.
bool built_folder_make(const BuiltFolder& folder, const std::string& relative, std::string* failure);

// Writes a file of the folder being built; safe from several threads at once.
bool built_folder_write(BuiltFolder& folder, const std::string& relative, const std::string& content,
                        std::string* failure);

// Marks the new folder and swaps it in for the target; the previous one, if
// any, is removed. What stands at the target is looked at again as it is
// swapped out: anything but a folder of the kind or an empty folder is left
// there, and the build fails.
bool built_folder_commit(BuiltFolder& folder, std::string* failure);

// Removes the folder being built unless it was committed.
void built_folder_abandon(BuiltFolder& folder);
