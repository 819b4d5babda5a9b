// The workspace: one ROM image, its entry tables and everything computed
// from them, in one value. The subsystems take it (as a const reference:
// they only read it) instead of reaching for state of their own, so that
// several threads can read one workspace at once, and a test can hold two
// for two images in one process.
//
// What one command needs while it runs (a walk's depth, a listing's label
// switch, a search's recorder) is no part of it: it is a value of that
// command, passed down its calls.
#pragma once

#include <string>
#include <vector>

#include "entries/entries.h"
#include "names/names.h"
#include "notes/notes.h"
#include "platform/lazy.h"
#include "rom/rom.h"

// The caches of the layers above, each declared where it is built.
struct ReferenceIndex;  // disasm/xref.cpp: every reference in the image
class FlowAnalysis;     // flow/flow.h: where the code is, its routines and labels
struct AnalysedCodeIndex;  // disasm/xref.cpp: the code references as the flow analysis finds them
class LibraryIndex;     // libraries/libraries.h: the image's libraries and their commands

// A cache is added so: declare its type above (the layer that owns it
// defines it), hold a Lazy of it below, and have that layer read it with
// `workspace.NAME.get([&] { return std::make_shared<const Type>(...); })`:
// the first reader computes it from the workspace, every thread after it
// reads the same value. A cache is computed only from what the workspace
// holds; opening the image or loading a table again forgets every cache
// (forget_caches resets each one: add the new one there too). What changes
// while the monitor runs is no cache: it needs a lock of its own for its
// readers, and whatever was computed from it is forgotten when it changes.
class Workspace {
 public:
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Start-up, before anyone reads the workspace: opening the image (the
  // program ends when it cannot be opened) and loading each table, with
  // their messages.
  void open_image(const char* file_name);
  void load_entries(const char* base_name, int table);
  // The user's notes of the image, from path (warnings on standard error),
  // once the image and the tables are there. They keep changing afterwards,
  // through change_note, and every lookup through names() sees them.
  void load_notes(const std::string& path);
  // A change of a note (the L and C commands, the navigator): "" when the
  // file holds it, else the message that says why it was refused or not
  // written, for the caller to show. The one way the notes change: readers
  // keep reading the snapshot they hold.
  std::string change_note(const NoteChange& change);

  const RomImage& image() const { return image_; }
  const EntryTables& entries() const { return entries_; }
  // Unlike the rest, the notes change while the workspace is read (the L
  // and C commands, through change_note): they keep their own lock and
  // hand readers snapshots.
  const NotesStore& notes() const { return notes_; }
  // Every name of an address and the address of every name: the tables,
  // the notes, and what the callers add (see names/names.h).
  const Names& names() const { return names_; }

  // ---- Caches ----
  Lazy<ReferenceIndex> references;
  Lazy<FlowAnalysis> flow;
  Lazy<AnalysedCodeIndex> analysed_references;
  Lazy<LibraryIndex> libraries;

 private:
  void forget_caches();
  // The CRC-32 of the image's file, which the notes file's header names.
  uint32_t image_checksum() const;

  RomImage image_;
  EntryTables entries_;
  std::vector<std::string> table_files_;  // the entries and index files, loaded or not
  NotesStore notes_;
  bool checksum_known_ = false;
  Names names_{entries_, notes_};
};
