// The V command: the full-screen navigator.
//
// The view is a run of lines (instructions, or the lines of top-level
// objects) around the cursor, made as the cursor reaches them: downwards
// from the last line's end, upwards only as far as it is known what ends
// where. Following a target keeps the whole place (its lines, the first
// line shown and the cursor) on the back stack, so that coming back shows
// the very same screen.
#include "navigator/navigator.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "disasm/xref.h"
#include "entries/entries.h"
#include "flow/flow.h"
#include "flow/flow_command.h"
#include "navigator/lines.h"
#include "names/names.h"
#include "platform/console.h"
#include "platform/messages.h"
#include "rom/rom.h"
#include "view/view.h"
#include "workspace/workspace.h"

namespace {

const char MSG_NOT_A_TERMINAL[] = N_("Erreur: V demande un terminal (entrée et sortie standard)\n");
const char MSG_NOTHING_ABOVE[] = N_("rien de connu au-dessus");
const char MSG_NO_TARGET[] = N_("pas de cible sur cette ligne");
const char MSG_NO_ROUTINE[] = N_("routine inconnue ici");
const char MSG_BACK_EMPTY[] = N_("rien en arrière");
const char MSG_FORWARD_EMPTY[] = N_("rien en avant");
const char MSG_NOT_FOUND[] = N_("pas trouvé");
const char MSG_END_OF_SPACE[] = N_("fin de l'espace d'adresses");
const char KEY_LINE[] =
    N_("Entrée suivre  Échap retour  ? aide  q quitter  ] avant  g aller  x réf  f routine  "
       "n nom  ; comm  o code/objet  m mémoire  / cherche");
const char PICK_KEYS[] = N_("Entrée y aller  Échap retour");
const char HELP_KEYS[] = N_("Haut, Bas défilent ; une autre touche revient");
const char ASK_ADDRESS[] = N_("Aller à : ");
const char ASK_NAME[] = N_("Nom pour %05lX : ");
const char ASK_COMMENT[] = N_("Commentaire pour %05lX : ");
const char ASK_PATTERN[] = N_("Chercher (codes ou \"chaine) : ");
const char TITLE_REFERENCES[] = N_("Références à %05lX");
const char TITLE_ROUTINE[] = N_("Routine de %05lX");
const char TITLE_HELP[] = N_("Aide");
const char SHOWN_OBJECT[] = N_("objet");
const char SHOWN_CODE[] = N_("code");
const char SHOWN_UNKNOWN_CODE[] = N_("code hors analyse");
const char SHOWN_BACK[] = N_("retour %zu");

// The keys, for ? (the help screen).
const char* const HELP_LINES[] = {
    N_("Touches du navigateur"),
    "",
    N_("  Haut, Bas             une ligne"),
    N_("  Pg préc, Pg suiv      un écran"),
    N_("  Début, Fin            début, fin de la routine ou de l'objet"),
    N_("  Entrée                suit la cible (saut, appel, pointeur, adresse)"),
    N_("  Échap, Retour arr.,   revient en arrière"),
    N_("  Alt-Gauche"),
    N_("  ], Alt-Droite         revient en avant"),
    N_("  g                     va à une adresse ou un nom (Tab complète)"),
    N_("  x                     références à l'adresse du curseur ; Entrée y va"),
    N_("  f                     la routine du curseur, comme F"),
    N_("  n                     nomme l'adresse du curseur, comme L"),
    N_("  ;                     commente l'adresse du curseur, comme C"),
    N_("  o                     listing ou affichage objet au curseur"),
    N_("  m                     la mémoire au curseur, comme M (Échap revient)"),
    N_("  /                     cherche plus loin des codes hexa ou \"chaine, comme S"),
    N_("  ?                     cette aide"),
    N_("  q                     retour à l'invite"),
};

// The lines a place keeps; those farthest from the cursor go first.
constexpr size_t MOST_LINES = 4096;

// A place of the view: its lines, the first one on the screen and the
// cursor's. A place is made again when its lines were made before a change
// of the notes (generation): names and comments show in its lines.
struct Place {
  std::deque<Line> lines;
  size_t top = 0;
  size_t cursor = 0;
  int generation = 0;
};

// ---- Colour -------------------------------------------------------------------

// A listing or object line in its styles: a code line's own parts, from
// its record, where it has them.
void add_styled(ScreenFrame& frame, const std::string& text, const std::vector<StyledPart>* given) {
  std::vector<StyledPart> lexed;
  if (given == nullptr || given->empty()) listing_line_parts(text, lexed);
  const std::vector<StyledPart>& parts = given == nullptr || given->empty() ? lexed : *given;
  size_t at = 0;
  for (const StyledPart& part : parts) {
    frame.add(text.substr(at, part.start - at));
    frame.add(text.substr(part.start, part.length), part.style);
    at = part.start + part.length;
  }
  frame.add(text.substr(at));
}

// ---- The navigator --------------------------------------------------------

class Navigator {
 public:
  Navigator(const Listing& listing, const NavigatorHooks& hooks)
      : listing_(listing),
        image_(listing.workspace.image()),
        entries_(listing.workspace.names()),
        flow_(workspace_flow(listing.workspace)),
        hooks_(hooks),
        color_(color_wanted()) {}
  void run(int32_t address);

 private:
  // Lines
  // The lines of one display at address, after the place's last.
  void append_lines(Place& place, int32_t address, bool object);
  void open(Place& place, int32_t address, bool object);
  bool extend_below(Place& place);
  bool extend_above(Place& place);
  bool instruction_above(Place& place);
  bool object_above(Place& place);
  // Puts made, which ends where the place's first line begins, above it.
  void push_above(Place& place, std::vector<Line>& made);
  bool ensure_line(Place& place, size_t index);
  void trim(Place& place);
  void rebuild(Place& place);

  // Moves
  int content_rows() const { return rows_ > 2 ? rows_ - 2 : 1; }
  size_t line_rows(const Line& line) const { return line.above.size() + 1; }
  bool cursor_shown() const;
  void show_cursor_line();
  void move_down(size_t count);
  void move_up(size_t count);
  size_t lines_on_screen() const;
  void page_down();
  void page_up();
  void to_object_edge(bool end);
  void go_to(int32_t address, bool object);
  void follow();
  void back();
  void forward();
  void step(std::vector<Place>& from, std::vector<Place>& to, const char* empty);

  // Commands
  // A line typed on the bottom row; false when it was abandoned.
  bool ask(const char* prompt, Completer completer, std::string& answer, const std::string& initial = std::string());
  void ask_address();
  void references();
  void routine();
  // n (naming) and ;, as L and C.
  void write_note(bool naming);
  void toggle_display();
  void search();
  void help();
  int pick(const std::string& title, const std::vector<std::string>& lines, bool selectable);
  // The line picked from what a command printed; false when the command
  // failed or none was picked.
  bool pick_printed(const Captured& captured, const std::string& title, std::string& line);

  // Screen
  const Line& cursor_line() const { return here_.lines[here_.cursor]; }
  std::string status_text() const;
  void draw();
  // A listing or object line, in its colours when they are wanted.
  void add_line(ScreenFrame& frame, const std::string& text, const std::vector<StyledPart>* parts = nullptr) const;

  bool is_object(int32_t address) const;
  void anchor(int32_t address, bool object, size_t lines_above);
  void to_routine_edge(bool end);

  const Listing& listing_;
  const RomImage& image_;
  const Names& entries_;
  const FlowAnalysis& flow_;
  const NavigatorHooks& hooks_;
  bool color_;
  int rows_ = 24;
  int columns_ = 80;
  Place here_;
  std::vector<Place> back_;
  std::vector<Place> forward_;
  std::string message_;
  bool clear_first_ = true;
  int generation_ = 0;
};

void Navigator::append_lines(Place& place, int32_t address, bool object) {
  std::vector<Line> made;
  lines_at(listing_, address, object, made);
  for (Line& line : made) place.lines.push_back(std::move(line));
}

void Navigator::open(Place& place, int32_t address, bool object) {
  place = Place{};
  place.generation = generation_;
  append_lines(place, address, object);
}

bool Navigator::extend_below(Place& place) {
  const Line& last = place.lines.back();
  if (last.next >= 0x100000 || last.next <= last.address) return false;
  append_lines(place, last.next, last.next_object);
  return true;
}

bool Navigator::is_object(int32_t address) const {
  // The flow's code is code, even where its first nibbles spell a prolog.
  return flow_.class_at(address) != NibbleClass::INSTRUCTION && object_lies_at(image_, address);
}

bool Navigator::extend_above(Place& place) {
  // An object's neighbour above is, first, what the display of the object
  // that holds both shows there; code's, the instruction that ends there.
  if (place.lines.front().object) return object_above(place) || instruction_above(place);
  return instruction_above(place) || object_above(place);
}

void Navigator::push_above(Place& place, std::vector<Line>& made) {
  made.back().next_object = place.lines.front().object;
  for (auto it = made.rbegin(); it != made.rend(); ++it) place.lines.push_front(std::move(*it));
  place.top += made.size();
  place.cursor += made.size();
}

bool Navigator::instruction_above(Place& place) {
  // Only an instruction that the flow reached and that ends just where the
  // first line begins: a line decoded from any other start could be one
  // that is not there.
  int32_t first = place.lines.front().address;
  if (first <= 0) return false;
  int32_t start = flow_.instruction_holding(first - 1);
  if (start < 0 || flow_.instruction_holding(first) == start) return false;
  std::vector<Line> made;
  lines_at(listing_, start, false, made);
  if (made.size() != 1 || made.front().next != first) return false;
  push_above(place, made);
  return true;
}

bool Navigator::object_above(Place& place) {
  // Only an object that the walk proved whole around the nibble above, and
  // whose display has a line that begins just where the first line begins,
  // or ends there: its lines before that one are what lies above.
  int32_t first = place.lines.front().address;
  if (first <= 0) return false;
  std::vector<int32_t> holding = flow_.objects_holding(first - 1);
  // Objects nest a few deep; each try is a whole display.
  if (holding.size() > 4) holding.resize(4);
  for (int32_t start : holding) {
    std::vector<Line> made;
    lines_at(listing_, start, true, made);
    size_t count = 0;
    if (made.back().next == first) {
      count = made.size();
    } else {
      while (count < made.size() && made[count].address < first) ++count;
      if (count == made.size() || made[count].address != first) count = 0;
    }
    if (count == 0) continue;
    made.resize(count);
    push_above(place, made);
    return true;
  }
  return false;
}

// The place made anew with the cursor on address, and up to lines_above
// known lines above it on the screen.
void Navigator::anchor(int32_t address, bool object, size_t lines_above) {
  open(here_, address, object);
  while (here_.cursor < lines_above && extend_above(here_)) {
  }
  here_.top = 0;
  show_cursor_line();
}

void Navigator::to_routine_edge(bool end) {
  const Routine* routine = flow_.routine_of(cursor_line().address);
  if (routine == nullptr) {
    message_ = message_text(MSG_NO_ROUTINE);
    return;
  }
  if (!end) {
    anchor(routine->first, false, 0);
    return;
  }
  int32_t last = flow_.instruction_holding(routine->end - 1);
  if (last < 0) return;
  anchor(last, false, static_cast<size_t>(content_rows() > 1 ? content_rows() - 1 : 0));
}

bool Navigator::ensure_line(Place& place, size_t index) {
  while (place.lines.size() <= index)
    if (!extend_below(place)) return false;
  return true;
}

void Navigator::trim(Place& place) {
  if (place.lines.size() <= MOST_LINES) return;
  // The lines farthest from the cursor go; whole objects at the top stay
  // whole, so that Home and End find their edges.
  size_t excess = place.lines.size() - MOST_LINES;
  if (place.cursor > place.lines.size() / 2) {
    while (excess > 0 || (place.lines.front().object &&
                          place.lines.front().object_start == place.lines[1].object_start &&
                          place.lines.front().address != place.lines.front().object_start)) {
      if (place.top == 0 || place.cursor == 0) break;
      place.lines.pop_front();
      --place.top;
      --place.cursor;
      if (excess > 0) --excess;
    }
  } else {
    while (excess-- > 0 && place.lines.size() > place.top + 1 && place.lines.size() > place.cursor + 1)
      place.lines.pop_back();
  }
}

void Navigator::rebuild(Place& place) {
  if (place.generation == generation_ || place.lines.empty()) return;
  // Names and comments change what lines say, never where they begin: each
  // run of lines that one display made (a code line alone, or the lines of
  // one object, all of it or those above another's) is made again, line for
  // line, and the place keeps its lines, its first line shown and its cursor.
  for (size_t k = 0; k < place.lines.size();) {
    const Line& line = place.lines[k];
    size_t end = k + 1;
    if (line.object)
      while (end < place.lines.size() && place.lines[end].object &&
             place.lines[end].object_start == line.object_start)
        ++end;
    std::vector<Line> made;
    lines_at(listing_, line.object ? line.object_start : line.address, line.object, made);
    size_t j = 0;
    while (j < made.size() && made[j].address != line.address) ++j;
    for (; k < end && j < made.size() && made[j].address == place.lines[k].address; ++k, ++j) {
      place.lines[k].text = std::move(made[j].text);
      place.lines[k].above = std::move(made[j].above);
      place.lines[k].parts = std::move(made[j].parts);
    }
    k = end;
  }
  place.generation = generation_;
}

bool Navigator::cursor_shown() const {
  if (here_.cursor < here_.top) return false;
  size_t used = 0;
  for (size_t k = here_.top; k <= here_.cursor; ++k) used += line_rows(here_.lines[k]);
  return used <= static_cast<size_t>(content_rows());
}

void Navigator::show_cursor_line() {
  if (here_.cursor < here_.top) here_.top = here_.cursor;
  while (here_.top < here_.cursor && !cursor_shown()) ++here_.top;
}

void Navigator::move_down(size_t count) {
  for (; count > 0; --count) {
    if (!ensure_line(here_, here_.cursor + 1)) {
      message_ = message_text(MSG_END_OF_SPACE);
      break;
    }
    ++here_.cursor;
  }
  show_cursor_line();
  trim(here_);
}

void Navigator::move_up(size_t count) {
  for (; count > 0; --count) {
    if (here_.cursor == 0 && !extend_above(here_)) {
      message_ = message_text(MSG_NOTHING_ABOVE);
      break;
    }
    --here_.cursor;
  }
  show_cursor_line();
}

size_t Navigator::lines_on_screen() const {
  size_t used = 0, count = 0;
  for (size_t k = here_.top; k < here_.lines.size(); ++k) {
    used += line_rows(here_.lines[k]);
    if (used > static_cast<size_t>(content_rows())) break;
    ++count;
  }
  return count > 0 ? count : 1;
}

void Navigator::page_down() {
  // The screen's last line becomes its first, the cursor staying on the
  // same row.
  ensure_line(here_, here_.top + static_cast<size_t>(content_rows()));
  size_t step = lines_on_screen();
  if (step > 1) --step;
  size_t offset = here_.cursor - here_.top;
  if (!ensure_line(here_, here_.top + step + offset)) message_ = message_text(MSG_END_OF_SPACE);
  here_.top = std::min(here_.top + step, here_.lines.size() - 1);
  here_.cursor = std::min(here_.top + offset, here_.lines.size() - 1);
  show_cursor_line();
  trim(here_);
}

void Navigator::page_up() {
  size_t step = lines_on_screen();
  if (step > 1) --step;
  while (here_.top < step && extend_above(here_)) {
  }
  if (here_.top < step) message_ = message_text(MSG_NOTHING_ABOVE);
  size_t moved = std::min(step, here_.top);
  here_.top -= moved;
  here_.cursor -= std::min(here_.cursor, moved);
  if (moved == 0) here_.cursor = here_.top;
  show_cursor_line();
}

void Navigator::to_object_edge(bool end) {
  const Line& line = cursor_line();
  if (!line.object) {
    to_routine_edge(end);
    return;
  }
  size_t k = here_.cursor;
  int32_t start = line.object_start;
  if (end) {
    while (ensure_line(here_, k + 1) && here_.lines[k + 1].object && here_.lines[k + 1].object_start == start) ++k;
  } else {
    while (k > 0 && here_.lines[k - 1].object && here_.lines[k - 1].object_start == start) --k;
  }
  here_.cursor = k;
  show_cursor_line();
}

void Navigator::go_to(int32_t address, bool object) {
  back_.push_back(std::move(here_));
  forward_.clear();
  open(here_, address, object);
}

void Navigator::follow() {
  int32_t target = target_of(image_, cursor_line());
  if (target < 0) {
    message_ = message_text(MSG_NO_TARGET);
    return;
  }
  go_to(target, is_object(target));
}

// Back and forward are one move between the two histories: the place left
// goes on the one, the place taken comes off the other.
void Navigator::step(std::vector<Place>& from, std::vector<Place>& to, const char* empty) {
  if (from.empty()) {
    message_ = message_text(empty);
    return;
  }
  to.push_back(std::move(here_));
  here_ = std::move(from.back());
  from.pop_back();
  rebuild(here_);
}

void Navigator::back() { step(back_, forward_, MSG_BACK_EMPTY); }

void Navigator::forward() { step(forward_, back_, MSG_FORWARD_EMPTY); }

// ---- Commands -----------------------------------------------------------------

// The address that a line of a list leads to: the one it begins with, past
// its indent (F indents the calls and callers it lists).
int32_t address_of_row(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? -1 : address_of_text(text.substr(start));
}

// The first line of a failure, for the status line.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// A typed answer without the blanks around it.
std::string without_blanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

bool Navigator::ask(const char* prompt, Completer completer, std::string& answer, const std::string& initial) {
  clear_first_ = true;
  bool given = read_screen_answer(prompt, completer, answer, initial);
  // The line editor took any resize while the line was typed.
  full_screen_size(&rows_, &columns_);
  show_cursor_line();
  return given;
}

void Navigator::ask_address() {
  std::string answer;
  if (!ask(message_text(ASK_ADDRESS), hooks_.complete, answer)) return;
  answer = without_blanks(answer);
  if (answer.empty()) return;
  int32_t address = -1;
  bool known = false;
  Captured captured = capture_output([&] { known = hooks_.resolve(answer.c_str(), &address); });
  if (!known) {
    message_ = first_line(captured.failures + captured.text);
    return;
  }
  go_to(address, is_object(address));
}

// The digits of value as "%0*lX" prints them, at least min_digits.
std::string hex_text(int32_t value, int min_digits) {
  char digits[8];
  return std::string(digits, static_cast<size_t>(put_hex(digits, static_cast<uint32_t>(value), min_digits)));
}

bool Navigator::pick_printed(const Captured& captured, const std::string& title, std::string& line) {
  if (!captured.failures.empty()) {
    message_ = first_line(captured.failures);
    return false;
  }
  std::vector<std::string> lines = lines_of_text(captured.text);
  int chosen = pick(title, lines, true);
  if (chosen < 0) return false;
  line = std::move(lines[static_cast<size_t>(chosen)]);
  return true;
}

void Navigator::references() {
  int32_t address = cursor_line().address;
  // As X lists them with the analysis: its marks and its routines.
  Captured captured = capture_output([&] { xref_command(listing_, address); });
  std::string line;
  if (!pick_printed(captured, message_format(TITLE_REFERENCES, static_cast<long>(address)), line))
    return;
  int32_t target = address_of_text(line);
  // A code reference opens the listing there; a pointer, the display of
  // the pointer as an object line.
  bool code = is_code_text(line);
  if (target >= 0) go_to(target, !code);
}

void Navigator::routine() {
  int32_t address = cursor_line().address;
  Captured captured = capture_output([&] { flow_command(listing_.workspace, address); });
  std::string line;
  if (!pick_printed(captured, message_format(TITLE_ROUTINE, static_cast<long>(address)), line))
    return;
  int32_t target = address_of_row(line);
  if (target >= 0) go_to(target, false);
}

void Navigator::write_note(bool naming) {
  int32_t address = cursor_line().address;
  const NotesStore& store = listing_.workspace.notes();
  // The line starts from the name or the comment as it is, to be edited;
  // the comments of a file written by hand, several at an address, as one.
  std::string initial;
  {
    std::shared_ptr<const NoteSet> set = notes_now(store);
    if (const Note* note = note_at(*set, address)) {
      if (naming) {
        initial = note->name;
      } else {
        for (const std::string& comment : note->comments) (initial += initial.empty() ? "" : " ") += comment;
      }
    }
  }
  const long at = static_cast<long>(address);
  std::string prompt = message_format(naming ? ASK_NAME : ASK_COMMENT, at);
  std::string answer;
  if (!ask(prompt.c_str(), nullptr, answer, initial)) return;
  answer = without_blanks(answer);
  // A user's name is typed bare or with its mark.
  if (naming && answer.size() > 1 && answer[0] == '~') answer.erase(0, 1);
  if (answer == initial) return;
  // An emptied line takes the name or the comments away, as L and C do.
  Captured captured = capture_output([&] {
    if (naming)
      hooks_.change_note(NoteChange{answer.empty() ? REMOVE_NAME : SET_NAME, address, answer});
    else
      hooks_.change_note(NoteChange{answer.empty() ? REMOVE_COMMENTS : SET_COMMENT, address, answer});
  });
  std::string said = first_line(captured.failures + captured.text);
  if (!said.empty()) message_ = said;
  // Names and comments show in every line: the lines are made again.
  ++generation_;
  rebuild(here_);
}

void Navigator::toggle_display() {
  const Line& line = cursor_line();
  int32_t address = line.address;
  bool object = !line.object;
  open(here_, address, object);
}

void Navigator::search() {
  std::string answer;
  if (!ask(message_text(ASK_PATTERN), nullptr, answer) || answer.empty()) return;
  int32_t found = search_first(image_, cursor_line().address + 1, answer.c_str());
  if (found < 0) {
    message_ = message_text(MSG_NOT_FOUND);
    return;
  }
  go_to(found, false);
}

void Navigator::help() {
  std::vector<std::string> lines;
  for (const char* line : HELP_LINES) lines.push_back(line[0] ? message_text(line) : "");
  pick(message_text(TITLE_HELP), lines, false);
}

// A list on the whole screen, moved as the view is; Enter picks the line
// under the cursor (selectable) and any other key but the moves leaves.
// The index picked, or -1.
int Navigator::pick(const std::string& title, const std::vector<std::string>& lines, bool selectable) {
  // The cursor stays on the lines that lead somewhere: those that begin
  // with an address.
  auto leads = [&](size_t k) { return !selectable || address_of_row(lines[k]) >= 0; };
  auto step = [&](size_t from, int direction) {
    for (size_t k = from; direction > 0 ? k + 1 < lines.size() : k > 0;) {
      k = direction > 0 ? k + 1 : k - 1;
      if (leads(k)) return k;
    }
    return from;
  };
  size_t top = 0, cursor = 0;
  if (!lines.empty() && !leads(0)) cursor = step(0, 1);
  clear_first_ = true;
  for (;;) {
    size_t shown = static_cast<size_t>(content_rows() > 1 ? content_rows() - 1 : 1);
    if (cursor < top) top = cursor;
    if (cursor >= top + shown) top = cursor - shown + 1;
    ScreenFrame frame(columns_, clear_first_, color_);
    clear_first_ = false;
    frame.row(title, STYLE_LABEL);
    for (size_t r = 0; r < shown; ++r) {
      size_t k = top + r;
      bool at_cursor = selectable && k == cursor && k < lines.size();
      if (k >= lines.size())
        frame.end_row();
      else if (at_cursor)
        frame.row(lines[k], STYLE_BAR);
      else
        add_line(frame, lines[k]);
    }
    char status[64];
    std::snprintf(status, sizeof status, "%zu/%zu", lines.empty() ? 0 : cursor + 1, lines.size());
    frame.row(status, STYLE_BAR);
    frame.finish(message_text(selectable ? PICK_KEYS : HELP_KEYS));
    int key = read_screen_key();
    switch (key) {
      case KEY_RESIZE:
        full_screen_size(&rows_, &columns_);
        clear_first_ = true;
        break;
      case KEY_REDRAW: clear_first_ = true; break;
      case KEY_UP: cursor = step(cursor, -1); break;
      case KEY_DOWN: cursor = step(cursor, 1); break;
      case KEY_PGUP: cursor = cursor > shown ? cursor - shown : 0; break;
      case KEY_PGDN: cursor = std::min(cursor + shown, lines.empty() ? 0 : lines.size() - 1); break;
      case KEY_HOME: cursor = 0; break;
      case KEY_END: cursor = lines.empty() ? 0 : lines.size() - 1; break;
      case KEY_ENTER:
        clear_first_ = true;
        if (selectable && cursor < lines.size() && leads(cursor)) return static_cast<int>(cursor);
        return -1;
      default:
        clear_first_ = true;
        return -1;
    }
    if (!selectable) {
      // The help moves as a page, not a cursor: no further than its end.
      cursor = std::min(cursor, lines.size() > shown ? lines.size() - shown : 0);
      top = cursor;
    }
  }
}

// ---- Screen -----------------------------------------------------------------

std::string Navigator::status_text() const {
  const Line& line = cursor_line();
  std::string text = hex_text(line.address, 5);
  // The object shown, or the routine (as X gives a reference's), or the
  // nearest entry below.
  std::string context;
  if (line.object) {
    context = flow_name(flow_, entries_, line.object_start);
    if (context.empty()) context = hex_text(line.object_start, 5);
    if (line.address != line.object_start) context += "+" + hex_text(line.address - line.object_start, 1);
  } else {
    context = routine_context(flow_, entries_, line.address);
    EntryContext entry;
    if (context.empty() && entry_context(entries_, line.address, entry)) {
      context = entry.name;
      if (entry.offset != 0) context += "+" + hex_text(entry.offset, 1);
    }
  }
  if (!context.empty()) text += "  " + context;
  // Code that the flow did not reach is a guess at what lies there.
  const char* shown = line.object ? SHOWN_OBJECT
                     : flow_.class_at(line.address) == NibbleClass::INSTRUCTION ? SHOWN_CODE
                                                                                : SHOWN_UNKNOWN_CODE;
  text += std::string("  ") + message_text(shown);
  text += "  " + message_format(SHOWN_BACK, back_.size());
  if (!message_.empty()) text += "  (" + message_ + ")";
  return text;
}

void Navigator::add_line(ScreenFrame& frame, const std::string& text, const std::vector<StyledPart>* parts) const {
  if (color_)
    add_styled(frame, text, parts);
  else
    frame.add(text);
  frame.end_row();
}

void Navigator::draw() {
  ScreenFrame frame(columns_, clear_first_, color_);
  clear_first_ = false;
  int rows = content_rows();
  int row = 0;
  for (size_t k = here_.top; k < here_.lines.size() && row < rows; ++k) {
    const Line& line = here_.lines[k];
    for (const std::string& above : line.above) {
      if (row >= rows) break;
      bool comment = !above.empty() && above[0] == ';';
      frame.row(above, comment ? STYLE_COMMENT : STYLE_LABEL);
      ++row;
    }
    if (row >= rows) break;
    if (k == here_.cursor)
      frame.row(line.text, STYLE_BAR);
    else
      add_line(frame, line.text, &line.parts);
    ++row;
  }
  for (; row < rows; ++row) frame.end_row();
  if (rows_ >= 2) frame.row(status_text(), STYLE_BAR);
  frame.finish(message_text(KEY_LINE));
}

void Navigator::run(int32_t address) {
  full_screen_size(&rows_, &columns_);
  open(here_, address, is_object(address));
  ensure_line(here_, static_cast<size_t>(content_rows()));
  for (;;) {
    draw();
    message_.clear();
    int key = read_screen_key();
    switch (key) {
      case KEY_INTERRUPT:
      case 'q':
      case 'Q':
        return;
      case KEY_RESIZE:
        full_screen_size(&rows_, &columns_);
        clear_first_ = true;
        show_cursor_line();
        break;
      case KEY_REDRAW: clear_first_ = true; break;
      case KEY_DOWN: move_down(1); break;
      case KEY_UP: move_up(1); break;
      case KEY_PGDN: page_down(); break;
      case KEY_PGUP: page_up(); break;
      case KEY_HOME: to_object_edge(false); break;
      case KEY_END: to_object_edge(true); break;
      case KEY_ENTER: follow(); break;
      case KEY_ESC:
      case 0x7F:
      case 0x08:
      case KEY_ALT_LEFT:
        back();
        break;
      case ']':
      case KEY_ALT_RIGHT:
        forward();
        break;
      case 'g': ask_address(); break;
      case 'x': references(); break;
      case 'f': routine(); break;
      case 'n': write_note(true); break;
      case ';': write_note(false); break;
      case 'o': toggle_display(); break;
      case 'm':
        memory_view(image_, cursor_line().address);
        clear_first_ = true;
        break;
      case '/': search(); break;
      case '?': help(); break;
      default: break;
    }
    ensure_line(here_, here_.top + static_cast<size_t>(content_rows()));
  }
}

}  // namespace

void navigator_view(const Listing& listing, int32_t address, const NavigatorHooks& hooks) {
  if (batch_mode() || !console_is_interactive()) {
    print_failure(MSG_NOT_A_TERMINAL);
    return;
  }
  // The analysis first, so that the screen opens at once.
  Navigator navigator(listing, hooks);
  if (!enter_full_screen()) return;
  navigator.run(address);
  leave_full_screen();
}
