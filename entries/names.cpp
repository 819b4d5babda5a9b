// One list of the names of both tables, sorted once, for completion and N.
#include "entries/names.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>

#include "entries/entries.h"
#include "entries/entries_internal.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/messages.h"
#include "platform/pager.h"
#include "platform/text.h"

namespace {

int fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Compares with case ignored; bytes beyond ASCII as they are.
int compare_folded(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    int d = fold(static_cast<unsigned char>(a[k])) - fold(static_cast<unsigned char>(b[k]));
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool starts_folded(const std::string& name, const std::string& prefix) {
  if (name.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k)
    if (fold(static_cast<unsigned char>(name[k])) != fold(static_cast<unsigned char>(prefix[k])))
      return false;
  return true;
}

// The table a leading mark selects (-1: both; OTHER_NAMES for "~"), and the
// word after it.
int table_of_mark(const char* word, const char** rest) {
  int table = -1;
  switch (word[0]) {
    case '=': table = TABLE_SUPPORTED; break;
    case '_': table = TABLE_UNSUPPORTED; break;
    case '~': table = OTHER_NAMES; break;
    case '@': table = LIBRARY_NAMES; break;
    default: break;
  }
  *rest = table < 0 ? word : word + 1;
  return table;
}

// The mark that a name of the table is typed with.
const char* mark_of_table(int table) {
  return table == TABLE_SUPPORTED ? "=" : table == TABLE_UNSUPPORTED ? "_" : table == LIBRARY_NAMES ? "@" : "~";
}

const char MSG_COUNT[] = N_("%d entrée%s\n");

// Whether an entry of the sorted list repeats an earlier line of its table,
// same name, same address: the entries of one name and table lie together,
// in the order of their file.
bool is_repeated(const std::vector<NamedEntry>& all, size_t k) {
  const NamedEntry& e = all[k];
  for (size_t j = k; j-- > 0 && all[j].name == e.name && all[j].table == e.table;)
    if (all[j].address == e.address) return true;
  return false;
}

bool name_order(const NamedEntry& a, const NamedEntry& b) {
  int d = compare_folded(a.name, b.name);
  if (d != 0) return d < 0;
  if (a.name != b.name) return a.name < b.name;
  return a.table < b.table;
}

}  // namespace

const std::vector<NamedEntry>& EntryTables::by_name() const {
  return by_name_.get([this] {
    auto sorted = std::make_shared<std::vector<NamedEntry>>();
    for (int table : {TABLE_SUPPORTED, TABLE_UNSUPPORTED})
      for_each_entry(*this, table, [&](std::string_view name, int32_t address) {
        sorted->push_back(NamedEntry{std::string(name), address, table});
      });
    std::stable_sort(sorted->begin(), sorted->end(), name_order);
    return sorted;
  });
}

const std::vector<NamedEntry>& entries_by_name(const EntryTables& entries) { return entries.by_name(); }

void sort_names(std::vector<NamedEntry>& names) { std::sort(names.begin(), names.end(), name_order); }

namespace {

// The completions of a word, and for each the table of the names passed
// in that it comes from (-1: the entry tables').
void collect_completions(const EntryTables& entries, const std::vector<NamedEntry>& users, const std::string& word,
                         std::vector<std::string>& names, std::vector<int>* from_user) {
  names.clear();
  if (from_user) from_user->clear();
  const char* rest;
  int table = table_of_mark(word.c_str(), &rest);
  const std::string prefix(rest);
  const std::string mark = word.substr(0, static_cast<size_t>(rest - word.c_str()));
  std::vector<std::pair<std::string, int>> found;
  if (table != OTHER_NAMES) {
    const std::vector<NamedEntry>& all = entries.by_name();
    auto first = std::lower_bound(all.begin(), all.end(), prefix, [](const NamedEntry& e, const std::string& p) {
      return compare_folded(e.name, p) < 0;
    });
    for (auto it = first; it != all.end() && starts_folded(it->name, prefix); ++it) {
      if (table >= 0 && it->table != table) continue;
      // Without a mark a name resolves in the supported table only: one that
      // only the unsupported table holds gets its mark.
      bool also_supported = it != all.begin() && std::prev(it)->name == it->name &&
                            std::prev(it)->table == TABLE_SUPPORTED;
      if (table < 0 && it->table == TABLE_UNSUPPORTED && also_supported) continue;
      std::string whole = (table < 0 && it->table == TABLE_UNSUPPORTED ? "_" : mark) + it->name;
      // The same name twice in one table is offered once.
      if (!found.empty() && found.back().first == whole) continue;
      found.emplace_back(whole, -1);
    }
  }
  // The user's names come with "~", or bare among the tables' names, since
  // a bare name that no table has is the user's; the libraries' always with
  // "@", which tells them from the tables' names of the same spelling.
  if (table == OTHER_NAMES || table == LIBRARY_NAMES || table < 0) {
    size_t from_tables = found.size();
    for (const NamedEntry& e : users) {
      if (table >= 0 && e.table != table) continue;
      if (!starts_folded(e.name, prefix)) continue;
      std::string whole = (table < 0 && e.table == LIBRARY_NAMES ? "@" : mark) + e.name;
      bool taken = false;
      for (size_t k = 0; k < from_tables && !taken; ++k) taken = found[k].first == whole;
      if (!taken) found.emplace_back(whole, e.table);
    }
    if (from_tables > 0 && found.size() > from_tables)
      std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        int d = compare_folded(a.first, b.first);
        return d != 0 ? d < 0 : a.first < b.first;
      });
  }
  for (auto& f : found) {
    names.push_back(std::move(f.first));
    if (from_user) from_user->push_back(f.second);
  }
}

}  // namespace

void names_completing(const EntryTables& entries, const std::vector<NamedEntry>& users, const std::string& word,
                      std::vector<std::string>& names) {
  collect_completions(entries, users, word, names, nullptr);
}

void names_completing(const EntryTables& entries, const std::vector<NamedEntry>& users, const std::string& word,
                      Completions& found) {
  found = Completions();
  std::vector<int> from_user;
  collect_completions(entries, users, word, found.texts, &from_user);
  if (found.texts.empty()) return;
  // The list shows each name as N does, with its table's mark.
  for (size_t k = 0; k < found.texts.size(); ++k) {
    const std::string& text = found.texts[k];
    bool marked = text[0] == '=' || text[0] == '_' || from_user[k] == LIBRARY_NAMES ||
                  (from_user[k] == OTHER_NAMES && text[0] == '~' && word[0] == '~');
    found.shown.push_back(control_chars_escaped(marked ? text : (from_user[k] == OTHER_NAMES ? "~" : "=") + text));
  }
  // The part that all share, case ignored, spelled as the first: over the
  // names without the marks that were not typed, with "_" in front only
  // when every one of them needs it.
  const bool typed_mark = word[0] == '=' || word[0] == '_';
  bool all_marked = true;
  std::vector<std::string> bare;
  for (const std::string& text : found.texts) {
    bool marked = !typed_mark && text[0] == '_';
    all_marked = all_marked && marked;
    bare.push_back(marked ? text.substr(1) : text);
  }
  size_t common = bare[0].size();
  for (const std::string& name : bare) {
    size_t k = 0;
    while (k < common && k < name.size() &&
           fold(static_cast<unsigned char>(name[k])) == fold(static_cast<unsigned char>(bare[0][k])))
      ++k;
    common = k;
  }
  found.common = (all_marked ? "_" : "") + bare[0].substr(0, common);
}

bool name_matches(const char* motif, const char* name) {
  // Backtracking to the last star: linear in practice, and names are short.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*motif == '*') {
      star = motif++;
      resume = name;
    } else if (*motif == '?' ||
               (*motif != '\0' && fold(static_cast<unsigned char>(*motif)) == fold(static_cast<unsigned char>(*name)))) {
      ++motif;
      ++name;
    } else if (star != nullptr) {
      motif = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*motif == '*') ++motif;
  return *motif == '\0';
}

std::vector<std::string> marked_names(const std::string& names) {
  std::vector<std::string> marked;
  NamesWalk walk(names);
  for (NameInText name; walk.next(name);) marked.push_back(name.mark + names.substr(name.offset, name.length));
  return marked;
}

void list_entry_names(const EntryTables& entries, const std::vector<NamedEntry>& users, const char* rest) {
  const std::string word(next_word(rest));
  const char* motif;
  int table = table_of_mark(word.c_str(), &motif);
  if (*motif == '\0') motif = "*";
  const bool paged = console_is_interactive();
  Pager pager = start_listing(true);
  int count = 0;
  std::string line;
  // The user's names among the tables' ones, in the same order; the
  // tables' list alone when there are none.
  std::vector<NamedEntry> merged;
  if (!users.empty()) {
    const std::vector<NamedEntry>& tables = entries.by_name();
    merged.reserve(tables.size() + users.size());
    std::merge(tables.begin(), tables.end(), users.begin(), users.end(), std::back_inserter(merged), name_order);
  }
  const std::vector<NamedEntry>& all = users.empty() ? entries.by_name() : merged;
  for (size_t k = 0; k < all.size(); ++k) {
    const NamedEntry& e = all[k];
    if (table >= 0 && e.table != table) continue;
    if (is_repeated(all, k)) continue;
    if (!name_matches(motif, e.name.c_str())) continue;
    if (paged && !pager_next_line(pager)) return;
    if (json_output()) {
      JsonLine record("name");
      record.text("name", e.name).text("mark", mark_of_table(e.table));
      if (e.address >= 0)
        record.address("address", e.address);
      else
        record.null("address");
      record.print();
      continue;
    }
    char address[16] = "     ";
    if (e.address >= 0) std::snprintf(address, sizeof address, "%05lX", static_cast<long>(e.address));
    line.assign(address);
    (line += ' ') += mark_of_table(e.table);
    line += control_chars_escaped(e.name);
    line += '\n';
    write_text(line);
    ++count;
  }
  if (!json_output()) print_message(MSG_COUNT, count, plural_s(count));
}
