/*
 * Answers name questions by asking the entry tables and the user's notes in the order each
 * question needs, the further source last. Lookups in the notes go through a snapshot, held or
 * taken for the call, and a note found in it is used only while a shared pointer keeps that
 * snapshot alive. The functions at the end merge the user's and the further source's names into
 * one sorted list and hand it over with the tables.
 */
#include "names/names.h"

#include <algorithm>
#include <iterator>

int Names::add_user_name(int32_t address, std::string& text, int first) const {
  std::shared_ptr<const NoteSet> set;
  const Note* note = note_at(address, set);
  if (note == nullptr || note->name.empty()) return first;
  text += '~';
  text += note->name;
  // The mark counts in the width: at the 13 columns the tests expect, "~Mine" takes 5 and gets 8
  // blanks. A name that fills the column gets one blank, so the unsigned subtraction is never done
  // below zero.
  text.append(note->name.size() + 1 < PADDED_NAME ? PADDED_NAME - note->name.size() - 1 : 1, ' ');
  return first != 0 ? first : '~';
}

std::string Names::primary_name(int32_t address) const {
  if (notes_.may_have(address)) {
    std::shared_ptr<const NoteSet> set;
    const Note* note = note_at(address, set);
    if (note != nullptr && !note->name.empty()) return "~" + std::string(note->name);
  }
  std::string text;
  if (tables_names_at(tables_, address, text, shown_) == 0) return "";
  std::vector<std::string> marked = marked_names(text);
  return marked.empty() ? "" : marked.front();
}

int32_t Names::address_of(const char* symbol, const NameSource* more) const {
  int32_t address = -1;
  if (symbol[0] == '~') {
    address = note_address_of(*note_set(), symbol + 1);
  } else {
    address = tables_symbol_address(tables_, symbol);
    // A bare name that no table has may be the user's.
    if (address < 0 && symbol[0] != '=' && symbol[0] != '_') address = note_address_of(*note_set(), symbol);
  }
  // The source gets the symbol with its mark, so an unknown "=NAME" or "~NAME" reaches it too.
  if (address < 0 && more != nullptr) address = more->address_of(symbol);
  return address;
}

int32_t Names::at_or_below(int32_t address) const {
  // The -1 for none is below any address, so the larger result is the nearer name without a
  // special case.
  return std::max(table_entry_at_or_below(tables_, address), named_note_at_or_below(*note_set(), address));
}

NameOwner Names::owner_check() const {
  // The function captures the tables, not this: it may outlive this Names, but not the tables.
  const EntryTables* tables = &tables_;
  return [tables] { return OwnerWalk(tables_address_walk(*tables)); };
}

std::vector<NamedEntry> Names::user_names() const {
  std::vector<NamedEntry> names;
  std::shared_ptr<const NoteSet> set = note_set();
  names.reserve(set->by_name.size());
  for (const Note& n : set->notes)
    if (!n.name.empty()) names.push_back(NamedEntry{std::string(n.name), n.address, OTHER_NAMES});
  sort_names(names);
  return names;
}

namespace {

// The user's names and those of more, sorted as the tables' are.
std::vector<NamedEntry> further_names(const Names& names, const NameSource* more) {
  std::vector<NamedEntry> all = names.user_names();
  if (more == nullptr) return all;
  std::vector<NamedEntry> extra = more->named_entries();
  if (extra.empty()) return all;
  all.insert(all.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
  sort_names(all);
  return all;
}

}  // namespace

void list_names(const Names& names, const char* rest, const NameSource* more) {
  list_entry_names(names.tables(), further_names(names, more), rest);
}

void names_completing(const Names& names, const std::string& word, std::vector<std::string>& found,
                      const NameSource* more) {
  names_completing(names.tables(), further_names(names, more), word, found);
}

void names_completing(const Names& names, const std::string& word, Completions& found, const NameSource* more) {
  names_completing(names.tables(), further_names(names, more), word, found);
}
