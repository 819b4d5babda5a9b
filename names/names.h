// The names of addresses, from every source, through one seam: the entry
// tables, the user's notes and, through NameSource, the sources above this
// layer (the flow analysis's labels, the libraries' command names).
// Callers ask three questions here and nowhere else:
//   which names has this address, in display order (at: the tables' first,
//     then the user's, as the listings show them),
//   which one name stands for it (primary_name: the user's where there is
//     one, for routines, labels and contexts),
//   which address has this name (address_of: typed text, "=NAME", "_NAME",
//     "~NAME" or bare).
// The tables and the notes do not know each other: the notes learn which
// names are the tables' through owner_check(), and the check that a user's
// name is not another address's table name is made with it.
//
// A new source of names: implement NameSource where its layer lives and
// pass it to address_of (as the monitor passes the labels); a source that
// must show in the listings' names gets a step in at() and a test here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entries/entries.h"
#include "entries/names.h"
#include "notes/notes.h"

// A further source of names, declared here for the layers above.
class NameSource {
 public:
  virtual ~NameSource() = default;
  // The address of a typed name, -1 when this source has none.
  virtual int32_t address_of(std::string_view name) const = 0;
  // The names that N lists and Tab completes besides the tables' and the
  // user's, each with its table (OTHER_NAMES or LIBRARY_NAMES); none unless
  // the source says.
  virtual std::vector<NamedEntry> named_entries() const { return {}; }

 protected:
  NameSource() = default;
};

class Names {
 public:
  Names(const EntryTables& tables, const NotesStore& notes) : tables_(tables), notes_(notes) {}
  // The same names as the records of --json give them: each whole as its
  // source holds it, nothing escaped (the records' strings escape it).
  Names json_form() const { return Names(tables_, notes_, false, held_); }
  // The same names with the notes of this moment held for the holder's
  // whole run: a listing asks for the notes of thousands of lines, and
  // each would take a snapshot of its own.
  Names holding_notes() const { return Names(tables_, notes_, shown_, notes_now(notes_)); }
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;

  // The names text of an address: the supported names, or, when there are
  // none, "_" and the unsupported names; then "~" and the user's name,
  // padded as they are. Empty when the address has no name. Returns its
  // first character (0, '_', '~', or the first supported name's).
  int at(int32_t address, std::string& text) const {
    int first = tables_names_at(tables_, address, text, shown_);
    // The bit spares nearly every line the call for the user's name.
    return notes_.may_have(address) ? add_user_name(address, text, first) : first;
  }

  // The note of an address, or nullptr: from the held notes when there
  // are, else from a snapshot taken into keep, which the note lives in.
  const Note* note_at(int32_t address, std::shared_ptr<const NoteSet>& keep) const {
    keep = note_set();
    return ::note_at(*keep, address);
  }

  // The one name that stands for an address, with its mark: "~NAME" where
  // the user gave one, else the tables' first ("=NAME" or "_NAME"); empty
  // when it has none.
  std::string primary_name(int32_t address) const;

  // A typed symbol: "=NAME" in table 0, "_NAME" in table 1, "~NAME" among
  // the user's names, NAME in table 0, then among the user's names, then
  // in more when given; -1 when none has it.
  int32_t address_of(const char* symbol, const NameSource* more = nullptr) const;

  // The highest address at or below address that a table or a user's name
  // names, or -1 when none does.
  int32_t at_or_below(int32_t address) const;

  // The address that the tables give to a name as a user would type it,
  // -1 when none: what a user's name may not be for another address.
  NameOwner owner_check() const;

  // The user's names as entries (OTHER_NAMES), sorted as the tables' are,
  // for N and completion.
  std::vector<NamedEntry> user_names() const;

  const EntryTables& tables() const { return tables_; }
  const NotesStore& notes() const { return notes_; }

 private:
  const EntryTables& tables_;
  const NotesStore& notes_;
  // The displays' form (escaped) or the records' (json_form).
  bool shown_ = true;
  // The notes held for a run, or none (each question takes a snapshot).
  std::shared_ptr<const NoteSet> held_;

  Names(const EntryTables& tables, const NotesStore& notes, bool shown, std::shared_ptr<const NoteSet> held)
      : tables_(tables), notes_(notes), shown_(shown), held_(std::move(held)) {}

  // The held notes, or a snapshot of the current ones.
  std::shared_ptr<const NoteSet> note_set() const { return held_ ? held_ : notes_now(notes_); }

  // The user's name after the tables' names in text, when the address has
  // one; first as at() returns it.
  int add_user_name(int32_t address, std::string& text, int first) const;
};

// ---- The notes on the console (names/notes_command.cpp) ----------------

// The comments of an address, each on a line of its own after "; ", as the
// listings show them above the address's line, into text; false, and
// nothing added, without comments.
bool append_note_comments(const Names& names, int32_t address, std::string& text);
// The same in a record of --json: "comments", only when the address has
// some, so that the records without notes stay as they were.
class JsonLine;
void add_note_comments(JsonLine& record, const Names& names, int32_t address);

// The N command over the tables and the user's names, and those of more
// when given.
void list_names(const Names& names, const char* rest, const NameSource* more = nullptr);
// Completion of a typed word over the same names.
void names_completing(const Names& names, const std::string& word, std::vector<std::string>& found,
                      const NameSource* more = nullptr);
void names_completing(const Names& names, const std::string& word, Completions& found,
                      const NameSource* more = nullptr);

// The L command's listing: every note by address (its address, its name
// with its mark, "; " and each comment on a line of its own), then the
// count. Paged on a terminal. Under --json, one record an address.
void list_notes(const NotesStore& store);

// The messages of the notes: on a terminal, the file loaded and its count
// of notes; the warnings of a load, on standard error (a file that cannot
// be read or is no notes file, notes made on another image, each line that
// was not used); and the message of a change that was refused or not
// written (with its line end), "" for a change that the file holds.
void report_notes_load(const NotesStore& store, const LoadOutcome& outcome, const std::vector<LineProblem>& problems);
std::string note_change_failure(const NotesStore& store, const NoteChange& change, const ChangeOutcome& outcome);
