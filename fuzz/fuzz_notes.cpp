// The notes file reader on arbitrary text. What it loads must obey the
// rules a change obeys, and what it writes must read back as the same
// file: nothing is lost or altered by a load and a write.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "notes/notes.h"

namespace {

// A small table, so that table clashes occur.
int32_t table_of(std::string_view name) {
  if (name == "SAVPTR") return 0x679B;
  if (name.size() == 2 && name[0] == 'T') return name[1] & 0x3F;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the image's size, so that lines fall outside it.
  const NotesImage image{0x40000, 0x5A5A5A5A, data[0] & 1 ? 0x80000 : 0x100};
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  NotesDocument doc;
  std::vector<LineProblem> problems;
  parse_notes(text, image, owner_of_each(table_of), doc, &problems);

  std::set<std::string> names;
  int32_t previous = -1;
  for (const Note& n : doc.set.notes) {
    CHECK_PROPERTY(n.address > previous && n.address < image.nibbles);
    previous = n.address;
    CHECK_PROPERTY(!n.name.empty() || !n.comments.empty());
    CHECK_PROPERTY(note_at(doc.set, n.address) == &n);
    // The lines joined by single newlines: none empty, no newline at the end.
    CHECK_PROPERTY(n.comments.empty() || n.comments.back() != '\n');
    for (std::string_view c : n.comment_lines()) CHECK_PROPERTY(!c.empty());
    if (n.name.empty()) continue;
    CHECK_PROPERTY(name_fault(n.name) == NAME_FINE);
    CHECK_PROPERTY(names.insert(std::string(n.name)).second);
    CHECK_PROPERTY(note_address_of(doc.set, n.name) == n.address);
    int32_t in_table = table_of(n.name);
    CHECK_PROPERTY(in_table < 0 || in_table == n.address);
  }
  int last_line = 0;
  for (const LineProblem& p : problems) {
    CHECK_PROPERTY(p.line > last_line);
    last_line = p.line;
  }
  CHECK_PROPERTY(problems.size() == doc.kept.size());

  std::string written = format_notes(doc, image);
  NotesDocument again;
  std::vector<LineProblem> again_problems;
  parse_notes(written, image, owner_of_each(table_of), again, &again_problems);
  CHECK_PROPERTY(format_notes(again, image) == written);
  CHECK_PROPERTY(again.set.notes.size() == doc.set.notes.size());
  CHECK_PROPERTY(again.kept.size() == doc.kept.size());
  return 0;
}
