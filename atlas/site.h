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

inline bool site_open(Site& site, const std::string& target, std::string* failure) {
  return built_folder_open(site, ATLAS_FOLDER, target, failure);
}
inline std::string site_path(const Site& site, const std::string& relative) {
  return built_folder_path(site, relative);
}
inline bool site_make_folder(const Site& site, const std::string& relative, std::string* failure) {
  return built_folder_make(site, relative, failure);
}
inline bool site_write(Site& site, const std::string& relative, const std::string& content, std::string* failure) {
  return built_folder_write(site, relative, content, failure);
}
inline bool site_commit(Site& site, std::string* failure) { return built_folder_commit(site, failure); }
inline void site_abandon(Site& site) { built_folder_abandon(site); }
