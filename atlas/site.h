// The folder an atlas is written into: a folder built whole beside the one
// asked for and swapped in at the end (platform/built_folder.h), of the
// atlas's kind.
#pragma once

#include <string>

#include "platform/built_folder.h"

// The file that marks a folder as an atlas: only a folder holding it (or an
// empty one) is ever replaced.
constexpr const char* ATLAS_MARK = "zarnik-atlas.txt";
// The copy of the user's notes that the atlas was made with.
constexpr const char* NOTES_COPY = "zarnik-notes.txt";

using Site = BuiltFolder;

// What an atlas's folder is.
extern const FolderKind ATLAS_FOLDER;

// Opens the folder of an atlas at target (built_folder_open, of the atlas's
// kind); the rest of its life is built_folder_write, _make, _commit and
// _abandon's.
inline bool site_open(Site& site, const std::string& target, std::string* failure) {
  return built_folder_open(site, ATLAS_FOLDER, target, failure);
}
