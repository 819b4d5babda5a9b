// The notes on the console: comment lines above the listings' lines, and
// the listing of the L command.
#include <cstdio>

#include "names/names.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/messages.h"
#include "platform/pager.h"
#include "platform/text.h"

namespace {

const char MSG_COUNT[] = N_("%d note%s\n");

// The note of an address when it has comments, else nullptr; set holds
// it.
const Note* commented_note(const Names& names, int32_t address, std::shared_ptr<const NoteSet>& set) {
  if (!names.notes().may_have(address)) return nullptr;
  const Note* note = names.note_at(address, set);
  return note != nullptr && !note->comments.empty() ? note : nullptr;
}

// The comment lines as the JSON records give them.
std::vector<std::string> comment_texts(const Note& note) {
  std::vector<std::string> texts;
  for (std::string_view comment : note.comment_lines()) texts.emplace_back(comment);
  return texts;
}

}  // namespace

bool append_note_comments(const Names& names, int32_t address, std::string& text) {
  std::shared_ptr<const NoteSet> set;
  const Note* note = commented_note(names, address, set);
  if (note == nullptr) return false;
  for (std::string_view comment : note->comment_lines()) ((text += "; ") += comment) += '\n';
  return true;
}

void add_note_comments(JsonLine& record, const Names& names, int32_t address) {
  std::shared_ptr<const NoteSet> set;
  if (const Note* note = commented_note(names, address, set)) record.texts("comments", comment_texts(*note));
}

void list_notes(const NotesStore& store) {
  std::shared_ptr<const NoteSet> set = notes_now(store);
  if (json_output()) {
    // One record an address, its name bare as the file writes it.
    for (const Note& n : set->notes) {
      JsonLine record("user_note");
      record.address("address", n.address);
      if (n.name.empty())
        record.null("name");
      else
        record.text("name", n.name);
      record.texts("comments", comment_texts(n)).print();
    }
    return;
  }
  const bool paged = console_is_interactive();
  Pager pager = start_listing(true);
  std::string line;
  for (const Note& n : set->notes) {
    // The name on the address's first line, each comment on a line of its
    // own; an address with a name alone has that line only.
    bool first = true;
    auto print_line = [&](const std::string_view* comment) {
      char address[16];
      std::snprintf(address, sizeof address, "%05lX ", static_cast<long>(n.address));
      line.assign(address);
      const size_t name_start = line.size();
      if (first && !n.name.empty()) (line += '~') += n.name;
      first = false;
      if (comment != nullptr) {
        const size_t shown = line.size() - name_start;
        line.append(shown < PADDED_NAME ? PADDED_NAME - shown : 0, ' ');
        (line += " ; ") += *comment;
      }
      line += '\n';
      write_text(line);
    };
    if (n.comments.empty()) {
      if (paged && !pager_next_line(pager)) return;
      print_line(nullptr);
    }
    for (std::string_view comment : n.comment_lines()) {
      if (paged && !pager_next_line(pager)) return;
      print_line(&comment);
    }
  }
  int count = static_cast<int>(set->notes.size());
  print_message(MSG_COUNT, count, plural_s(count));
}

