// The notes on the console: comment lines above the listings' lines, and
// the L and C commands.
#include <cstdio>
#include <cstring>

#include "notes/notes.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/messages.h"
#include "platform/pager.h"
#include "platform/text.h"

namespace {

const char MSG_COUNT[] = N_("%d note%s\n");

// Names are padded as the tables' names are, to 13 characters with their
// mark, so that the comments of a listing line up.
constexpr size_t PADDED_NAME = 13;

std::vector<std::string> comment_strings(const Note& note) {
  const NoteComments comments = note.comments();
  return std::vector<std::string>(comments.begin(), comments.end());
}

// The note of an address when it has comments, else nullptr.
const Note* commented_note(const NotesStore* store, int32_t address) {
  if (!notes_may_have(store, address)) return nullptr;
  const Note* note = note_at(notes_read(*store), address);
  return note != nullptr && !note->comments().empty() ? note : nullptr;
}

}  // namespace

bool append_note_comments(const NotesStore* store, int32_t address, std::string& text) {
  const Note* note = commented_note(store, address);
  if (note == nullptr) return false;
  for (std::string_view comment : note->comments()) ((text += "; ") += comment) += '\n';
  return true;
}

void print_noted_comments(const NotesStore* store, int32_t address) {
  const Note* note = commented_note(store, address);
  if (note == nullptr) return;
  // Into the output itself, as the listing's lines: a full listing with
  // many notes prints thousands of them.
  const NoteComments comments = note->comments();
  for (std::string_view comment : comments) {
    char* line = reserve_output(comment.size() + 3);
    line[0] = ';';
    line[1] = ' ';
    std::memcpy(line + 2, comment.data(), comment.size());
    line[comment.size() + 2] = '\n';
    commit_output(comment.size() + 3);
  }
  // The file's text after this comment, towards the cache: in a file the
  // monitor wrote the next notes' texts follow it, and a listing reaches
  // them in a few lines, long after the text streamed by at the load and
  // well before a fetch from memory would end. Fetching ahead never faults,
  // so past the end of the text it is only lost.
  const uintptr_t after = reinterpret_cast<uintptr_t>(comments[comments.size() - 1].data());
  for (uintptr_t ahead = 64; ahead <= 512; ahead += 64) __builtin_prefetch(reinterpret_cast<const void*>(after + ahead));
}

void add_note_comments(JsonLine& record, const NotesStore* store, int32_t address) {
  if (const Note* note = commented_note(store, address)) record.texts("comments", comment_strings(*note));
}

void list_notes(const NotesStore& store) {
  std::shared_ptr<const NoteSet> set = notes_now(store);
  if (json_output()) {
    // One record an address, its name bare as the file writes it.
    for (const Note& n : set->notes) {
      JsonLine record("user_note");
      record.address("address", n.address);
      if (n.name().empty())
        record.null("name");
      else
        record.text("name", n.name());
      record.texts("comments", comment_strings(n)).print();
    }
    return;
  }
  const bool paged = console_is_interactive();
  Pager pager = start_listing(true);
  std::string line;
  for (const Note& n : set->notes) {
    size_t lines = n.comments().empty() ? 1 : n.comments().size();
    for (size_t k = 0; k < lines; ++k) {
      if (paged && !pager_next_line(pager)) return;
      char address[16];
      std::snprintf(address, sizeof address, "%05lX ", static_cast<long>(n.address));
      line.assign(address);
      const size_t name_start = line.size();
      if (k == 0 && !n.name().empty()) (line += '~') += n.name();
      if (k < n.comments().size()) {
        const size_t shown = line.size() - name_start;
        line.append(shown < PADDED_NAME ? PADDED_NAME - shown : 0, ' ');
        (line += " ; ") += n.comments()[k];
      }
      line += '\n';
      write_text(line);
    }
  }
  int count = static_cast<int>(set->notes.size());
  print_message(MSG_COUNT, count, plural_s(count));
}

bool name_note(NotesStore& store, int32_t address, const std::string& name) {
  NoteChange change{name.empty() ? REMOVE_NAME : SET_NAME, address, name};
  return report_note_change(store, change, change_notes(store, change));
}

bool comment_note(NotesStore& store, int32_t address, const std::string& text) {
  NoteChange change{text.empty() ? REMOVE_COMMENTS : SET_COMMENT, address, text};
  return report_note_change(store, change, change_notes(store, change));
}

bool name_note(NotesStore& store, int32_t address, const std::string& name, std::string& failure) {
  NoteChange change{name.empty() ? REMOVE_NAME : SET_NAME, address, name};
  failure = note_change_failure(store, change, change_notes(store, change));
  return failure.empty();
}

bool comment_note(NotesStore& store, int32_t address, const std::string& text, std::string& failure) {
  NoteChange change{text.empty() ? REMOVE_COMMENTS : SET_COMMENT, address, text};
  failure = note_change_failure(store, change, change_notes(store, change));
  return failure.empty();
}
