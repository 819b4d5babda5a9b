// The V command: the screen and the key loop over the navigator's model.
//
// The model (navigator/model.h) holds the lines, the cursor and the
// history; this file draws them, reads the keys through one table, and
// runs the commands that lists and questions need (x, f, g, n, ;, /).
#include "navigator/navigator.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "disasm/xref.h"
#include "flow/flow.h"
#include "flow/flow_command.h"
#include "navigator/lines.h"
#include "names/names.h"
#include "navigator/model.h"
#include "platform/console.h"
#include "platform/messages.h"
#include "rom/rom.h"
#include "view/view.h"
#include "workspace/workspace.h"

namespace {

const char MSG_NOT_A_TERMINAL[] = N_("Erreur: V demande un terminal (entrée et sortie standard)\n");
const char MSG_NOT_FOUND[] = N_("pas trouvé");
const char MSG_NO_SEARCH[] = N_("aucune recherche à répéter");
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
const char HELP_HEADING[] = N_("Touches du navigateur");
const char SHOWN_OBJECT[] = N_("objet");
const char SHOWN_CODE[] = N_("code");
const char SHOWN_UNKNOWN_CODE[] = N_("code hors analyse");
const char SHOWN_BACK[] = N_("retour %zu");

// The model's lines from the listing and the object display, and what the
// flow analysis knows of what lies where.
class ListingLines final : public LineSource {
 public:
  ListingLines(const Listing& listing, const FlowAnalysis& flow) : listing_(listing), flow_(flow) {}
  void lines_at(int32_t address, bool object, std::vector<Line>& out) const override {
    ::lines_at(listing_, address, object, out);
  }
  int32_t target_of(const Line& line) const override { return ::target_of(listing_.workspace.image(), line); }
  bool is_object(int32_t address) const override {
    // The flow's code is code, even where its first nibbles spell a prolog.
    return flow_.class_at(address) != NibbleClass::INSTRUCTION && object_lies_at(listing_.workspace.image(), address);
  }
  int32_t instruction_holding(int32_t address) const override { return flow_.instruction_holding(address); }
  std::vector<int32_t> objects_holding(int32_t address) const override { return flow_.objects_holding(address); }
  bool routine_bounds(int32_t address, int32_t* first, int32_t* last) const override {
    const Routine* routine = flow_.routine_of(address);
    if (routine == nullptr) return false;
    *first = routine->first;
    *last = flow_.instruction_holding(routine->end - 1);
    return true;
  }

 private:
  const Listing& listing_;
  const FlowAnalysis& flow_;
};

// A row of a list on the whole screen (x, f, ?): its text, the place it
// leads to, if any, and its styled parts.
struct PickRow {
  std::string text;
  int32_t target = -1;
  bool object = false;
  // In the help, the first line of each key's, the rows that its counter
  // counts; a list to pick from counts the rows that lead somewhere.
  bool item = false;
  std::vector<StyledPart> parts = {};
};

// A line in the styles of its parts.
void add_styled(ScreenFrame& frame, const std::string& text, const std::vector<StyledPart>& parts) {
  size_t at = 0;
  for (const StyledPart& part : parts) {
    frame.add(text.substr(at, part.start - at));
    frame.add(text.substr(part.start, part.length), part.style);
    at = part.start + part.length;
  }
  frame.add(text.substr(at));
}

// A comment or label line that goes above a line, as a row in its style.
PickRow above_row(const LineAbove& above) {
  return {above.text, -1, false, false, {{0, above.text.size(), above.style}}};
}

// The first line of a message, for the status line.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// A typed answer without the blanks around it.
std::string without_blanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

class Navigator {
 public:
  Navigator(const Listing& listing, const NavigatorHooks& hooks)
      : listing_(listing),
        image_(listing.workspace.image()),
        entries_(listing.workspace.names()),
        flow_(workspace_flow(listing.workspace)),
        source_(listing, flow_),
        model_(source_),
        hooks_(hooks),
        color_(color_wanted()) {}
  void run(int32_t address);

 private:
  // A key's binding: the keys that run it, what it runs, and its lines in
  // the help (none for a key the help does not list apart).
  struct Binding {
    int keys[4];
    void (Navigator::*run)();
    const char* help[2];
  };
  static const Binding BINDINGS[];

  // The keys' actions.
  void line_down() { model_.move_down(1); }
  void line_up() { model_.move_up(1); }
  void page_down() { model_.page_down(); }
  void page_up() { model_.page_up(); }
  void to_start() { model_.to_edge(false); }
  void to_end() { model_.to_edge(true); }
  void follow() { model_.follow(); }
  void back() { model_.back(); }
  void forward() { model_.forward(); }
  void ask_address();
  void references();
  void routine();
  void name() { write_note(true); }
  void comment() { write_note(false); }
  void toggle_display() { model_.toggle_display(); }
  void memory();
  void search();
  void search_again();
  // The next match of pattern after from: code opens at it; a string, in
  // the object that holds it or, where none is known, in the memory view.
  void find(int32_t from, const std::string& pattern);
  void help();
  void quit() { done_ = true; }
  void resize();
  void redraw() { clear_first_ = true; }

  // The terminal's size, for the screen and the model.
  void take_size();
  int content_rows() const { return rows_ > 2 ? rows_ - 2 : 1; }
  // A line typed on the bottom row; false when it was abandoned.
  bool ask(const char* prompt, Completer completer, std::string& answer, const std::string& initial = std::string(),
           AnswerRecall recalled = RECALL_COMMANDS);
  // n (naming) and ;, as L and C.
  void write_note(bool naming);
  std::string note_text_now(int32_t address, bool naming) const;
  // The index of the row picked (selectable: among those that lead
  // somewhere), or -1.
  int pick(const std::string& title, const std::vector<PickRow>& rows, bool selectable);
  void go_to_picked(const std::string& title, const std::vector<PickRow>& rows);

  std::string status_text() const;
  void draw();
  // A listing or object line, in its colours when they are wanted.
  void add_line(ScreenFrame& frame, const std::string& text, const std::vector<StyledPart>& parts = {}) const;

  const Listing& listing_;
  const RomImage& image_;
  const Names& entries_;
  const FlowAnalysis& flow_;
  ListingLines source_;
  NavigatorModel model_;
  const NavigatorHooks& hooks_;
  bool color_;
  int rows_ = 24;
  int columns_ = 80;
  std::string message_;
  // The last search, and the match it showed in the memory view, where
  // the cursor did not go (-1 when it did).
  std::string last_pattern_;
  int32_t last_shown_ = -1;
  int32_t last_cursor_ = -1;
  bool clear_first_ = true;
  bool done_ = false;
};

// The dispatch of the keys and the help screen, in the help's order.
// clang-format off
const Navigator::Binding Navigator::BINDINGS[] = {
    {{KEY_UP},   &Navigator::line_up,    {N_("  Haut, Bas             une ligne")}},
    {{KEY_DOWN}, &Navigator::line_down,  {}},
    {{KEY_PGUP}, &Navigator::page_up,    {N_("  Pg préc, Pg suiv      un écran")}},
    {{KEY_PGDN}, &Navigator::page_down,  {}},
    {{KEY_HOME}, &Navigator::to_start,   {N_("  Début, Fin            début, fin de la routine ou de l'objet")}},
    {{KEY_END},  &Navigator::to_end,     {}},
    {{KEY_ENTER}, &Navigator::follow,    {N_("  Entrée                suit la cible (saut, appel, pointeur, adresse)")}},
    {{KEY_ESC, 0x7F, 0x08, KEY_ALT_LEFT}, &Navigator::back,
                                         {N_("  Échap, Retour arr.,   revient en arrière"), N_("  Alt-Gauche")}},
    {{']', KEY_ALT_RIGHT}, &Navigator::forward, {N_("  ], Alt-Droite         revient en avant")}},
    {{'g'},      &Navigator::ask_address, {N_("  g                     va à une adresse ou un nom (Tab complète)")}},
    {{'x'},      &Navigator::references, {N_("  x                     références à l'adresse du curseur ; Entrée y va")}},
    {{'f'},      &Navigator::routine,    {N_("  f                     la routine du curseur, comme F")}},
    {{'n'},      &Navigator::name,       {N_("  n                     nomme l'adresse du curseur, comme L")}},
    {{';'},      &Navigator::comment,    {N_("  ;                     commente l'adresse du curseur, comme C")}},
    {{'o'},      &Navigator::toggle_display, {N_("  o                     listing ou affichage objet au curseur")}},
    {{'m'},      &Navigator::memory,     {N_("  m                     la mémoire au curseur, comme M (Échap revient)")}},
    {{'/'},      &Navigator::search,     {N_("  /                     cherche plus loin des codes hexa ou \"chaine, comme S")}},
    {{'.'},      &Navigator::search_again, {N_("  .                     refait la dernière recherche plus loin")}},
    {{'?'},      &Navigator::help,       {N_("  ?                     cette aide")}},
    {{'q', 'Q', KEY_INTERRUPT}, &Navigator::quit, {N_("  q                     retour à l'invite")}},
    {{KEY_RESIZE}, &Navigator::resize,   {}},
    {{KEY_REDRAW}, &Navigator::redraw,   {}},
};
// clang-format on

// ---- Commands -----------------------------------------------------------------

void Navigator::take_size() {
  full_screen_size(&rows_, &columns_);
  model_.set_rows(content_rows());
}

void Navigator::resize() {
  take_size();
  clear_first_ = true;
  model_.show_cursor_line();
}

bool Navigator::ask(const char* prompt, Completer completer, std::string& answer, const std::string& initial,
                    AnswerRecall recalled) {
  clear_first_ = true;
  bool given = read_screen_answer(prompt, completer, answer, initial, recalled);
  // The line editor took any resize while the line was typed.
  take_size();
  model_.show_cursor_line();
  return given;
}

void Navigator::ask_address() {
  std::string answer;
  if (!ask(message_text(ASK_ADDRESS), hooks_.complete, answer)) return;
  answer = without_blanks(answer);
  if (answer.empty()) return;
  int32_t address = -1;
  std::string failure;
  if (!hooks_.resolve(answer.c_str(), &address, failure)) {
    message_ = first_line(failure);
    return;
  }
  model_.go_to(address);
}

void Navigator::go_to_picked(const std::string& title, const std::vector<PickRow>& rows) {
  int chosen = pick(title, rows, true);
  if (chosen < 0) return;
  const PickRow& row = rows[static_cast<size_t>(chosen)];
  model_.go_to(row.target, row.object);
}

void Navigator::references() {
  int32_t address = model_.cursor_line().address;
  // As X lists them with the analysis: its marks and its routines. A code
  // reference opens the listing there; a pointer, the display of the
  // pointer as an object line.
  std::vector<Reference> references;
  find_references(listing_.workspace, address, references, listing_.code);
  std::vector<PickRow> rows;
  std::vector<Line> made;
  for (const Reference& r : references) {
    if (!r.is_code) {
      PickRow row{{}, r.address, true};
      row.text = pointer_reference_line(listing_, r, address, &row.parts);
      rows.push_back(std::move(row));
      continue;
    }
    made.clear();
    lines_at(listing_, r.address, false, made);
    for (Line& line : made) {
      for (const LineAbove& above : line.above) rows.push_back(above_row(above));
      size_t comment_at;
      std::string suffix = reference_suffix(listing_, r, &comment_at);
      if (comment_at != std::string::npos)
        line.parts.push_back({line.text.size() + comment_at, suffix.size() - comment_at, STYLE_COMMENT});
      rows.push_back({line.text + suffix, r.address, false, false, std::move(line.parts)});
    }
  }
  rows.push_back({first_line(reference_counts(listing_, references)), -1, false});
  go_to_picked(message_format(TITLE_REFERENCES, static_cast<long>(address)), rows);
}

void Navigator::routine() {
  int32_t address = model_.cursor_line().address;
  std::vector<RoutineLine> lines;
  routine_lines(listing_.workspace, address, lines);
  std::vector<PickRow> rows;
  for (RoutineLine& line : lines) rows.push_back({std::move(line.text), line.target, false});
  go_to_picked(message_format(TITLE_ROUTINE, static_cast<long>(address)), rows);
}

void Navigator::write_note(bool naming) {
  int32_t address = model_.cursor_line().address;
  const long at = static_cast<long>(address);
  std::string prompt = message_format(naming ? ASK_NAME : ASK_COMMENT, at);
  // A refused line comes back as it was typed, to be corrected, the reason
  // on the status line above it, until it is taken or given up.
  std::string typed;
  for (bool refused = false;; refused = true) {
    // The line starts from the name or the comment as it is, to be edited.
    std::string current = note_text_now(address, naming);
    std::string answer;
    if (!ask(prompt.c_str(), nullptr, answer, refused ? typed : current)) return;
    typed = answer;
    answer = without_blanks(answer);
    // A user's name is typed bare or with its mark.
    if (naming && answer.size() > 1 && answer[0] == '~') answer.erase(0, 1);
    if (answer == current) return;
    // An emptied line takes the name or the comments away, as L and C do.
    std::string failure = hooks_.change_note(
        naming ? NoteChange{answer.empty() ? REMOVE_NAME : SET_NAME, address, answer}
               : NoteChange{answer.empty() ? REMOVE_COMMENTS : SET_COMMENT, address, answer});
    // Names and comments show in every line: the lines are made again.
    model_.notes_changed();
    if (failure.empty()) return;
    message_ = first_line(failure);
    // A change kept for the session alone (a file that cannot be written)
    // is made: said, and not asked again.
    if (note_text_now(address, naming) == answer) return;
    draw();
  }
}

// The name at address, or its comments (those of a file written by hand,
// several at an address, as one).
std::string Navigator::note_text_now(int32_t address, bool naming) const {
  std::shared_ptr<const NoteSet> set = notes_now(listing_.workspace.notes());
  std::string text;
  if (const Note* note = note_at(*set, address)) {
    if (naming) return std::string(note->name);
    for (std::string_view comment : note->comment_lines()) (text += text.empty() ? "" : " ") += comment;
  }
  return text;
}

void Navigator::memory() {
  memory_view(image_, model_.cursor_line().address);
  clear_first_ = true;
}

void Navigator::search() {
  std::string answer;
  if (!ask(message_text(ASK_PATTERN), nullptr, answer, std::string(), RECALL_SEARCHES) || answer.empty()) return;
  last_pattern_ = answer;
  find(model_.cursor_line().address + 1, answer);
}

void Navigator::search_again() {
  if (last_pattern_.empty()) {
    message_ = message_text(MSG_NO_SEARCH);
    return;
  }
  // On from a match shown in the memory view while the cursor stayed.
  int32_t from = model_.cursor_line().address + 1;
  if (last_shown_ >= 0 && last_cursor_ == model_.cursor_line().address) from = last_shown_ + 1;
  find(from, last_pattern_);
}

void Navigator::find(int32_t from, const std::string& pattern) {
  last_shown_ = -1;
  int32_t found = search_first(image_, from, pattern.c_str());
  if (found < 0) {
    message_ = message_text(MSG_NOT_FOUND);
    return;
  }
  if (pattern[0] != '"') {
    model_.go_to(found, false);
    return;
  }
  // Text decoded as instructions is no reading of it.
  std::vector<int32_t> holding = flow_.objects_holding(found);
  if (holding.empty()) {
    last_shown_ = found;
    last_cursor_ = model_.cursor_line().address;
    memory_view(image_, found);
    clear_first_ = true;
    return;
  }
  // The cursor on the line that holds the match.
  model_.go_into(holding.front(), found);
}

void Navigator::help() {
  std::vector<PickRow> rows;
  rows.push_back({message_text(HELP_HEADING)});
  rows.push_back({""});
  for (const Binding& binding : BINDINGS)
    for (const char* line : binding.help)
      if (line != nullptr) rows.push_back({message_text(line), -1, false, line == binding.help[0]});
  pick(message_text(TITLE_HELP), rows, false);
}

// A list on the whole screen, moved as the view is; Enter picks the row
// under the cursor (selectable) and any other key but the moves leaves.
int Navigator::pick(const std::string& title, const std::vector<PickRow>& rows, bool selectable) {
  // The cursor stays on the rows that lead somewhere.
  auto leads = [&](size_t k) { return !selectable || rows[k].target >= 0; };
  auto step = [&](size_t from, int direction) {
    for (size_t k = from; direction > 0 ? k + 1 < rows.size() : k > 0;) {
      k = direction > 0 ? k + 1 : k - 1;
      if (leads(k)) return k;
    }
    return from;
  };
  size_t top = 0, cursor = 0;
  if (!rows.empty() && !leads(0)) cursor = step(0, 1);
  // The counter counts items, not rows (label lines, headings, a key's
  // second line): the item under the cursor, or the first below the top.
  auto is_item = [&](size_t k) { return selectable ? rows[k].target >= 0 : rows[k].item; };
  size_t items = 0;
  for (size_t k = 0; k < rows.size(); ++k) items += is_item(k);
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
      bool at_cursor = selectable && k == cursor && k < rows.size();
      if (k >= rows.size())
        frame.end_row();
      else if (at_cursor)
        frame.row(rows[k].text, STYLE_BAR);
      else
        add_line(frame, rows[k].text, rows[k].parts);
    }
    char status[64];
    size_t item = 0;
    for (size_t k = 0; k <= cursor && k < rows.size(); ++k) item += is_item(k);
    if (cursor < rows.size() && !is_item(cursor)) ++item;
    std::snprintf(status, sizeof status, "%zu/%zu", std::min(item, items), items);
    frame.row(status, STYLE_BAR);
    frame.finish(message_text(selectable ? PICK_KEYS : HELP_KEYS));
    int key = read_screen_key();
    switch (key) {
      case KEY_RESIZE:
        take_size();
        clear_first_ = true;
        break;
      case KEY_REDRAW: clear_first_ = true; break;
      case KEY_UP: cursor = step(cursor, -1); break;
      case KEY_DOWN: cursor = step(cursor, 1); break;
      case KEY_PGUP: cursor = cursor > shown ? cursor - shown : 0; break;
      case KEY_PGDN: cursor = std::min(cursor + shown, rows.empty() ? 0 : rows.size() - 1); break;
      case KEY_HOME: cursor = 0; break;
      case KEY_END: cursor = rows.empty() ? 0 : rows.size() - 1; break;
      case KEY_ENTER:
        clear_first_ = true;
        if (selectable && cursor < rows.size() && leads(cursor)) return static_cast<int>(cursor);
        return -1;
      default:
        clear_first_ = true;
        return -1;
    }
    if (!selectable) {
      // The help moves as a page, not a cursor: no further than its end.
      cursor = std::min(cursor, rows.size() > shown ? rows.size() - shown : 0);
      top = cursor;
    }
  }
}

// ---- Screen -----------------------------------------------------------------

std::string Navigator::status_text() const {
  const Line& line = model_.cursor_line();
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
  text += "  " + message_format(SHOWN_BACK, model_.back_count());
  if (!message_.empty()) text += "  (" + message_ + ")";
  return text;
}

void Navigator::add_line(ScreenFrame& frame, const std::string& text, const std::vector<StyledPart>& parts) const {
  if (color_)
    add_styled(frame, text, parts);
  else
    frame.add(text);
  frame.end_row();
}

void Navigator::draw() {
  ScreenFrame frame(columns_, clear_first_, color_);
  clear_first_ = false;
  const Place& here = model_.here();
  int rows = content_rows();
  int row = 0;
  for (size_t k = here.top; k < here.lines.size() && row < rows; ++k) {
    const Line& line = here.lines[k];
    for (const LineAbove& above : line.above) {
      if (row >= rows) break;
      frame.row(above.text, above.style);
      ++row;
    }
    if (row >= rows) break;
    if (k == here.cursor)
      frame.row(line.text, STYLE_BAR);
    else
      add_line(frame, line.text, line.parts);
    ++row;
  }
  for (; row < rows; ++row) frame.end_row();
  if (rows_ >= 2) frame.row(status_text(), STYLE_BAR);
  frame.finish(message_text(KEY_LINE));
}

void Navigator::run(int32_t address) {
  take_size();
  model_.start(address);
  while (!done_) {
    draw();
    message_.clear();
    int key = read_screen_key();
    for (const Binding& binding : BINDINGS)
      if (std::find(std::begin(binding.keys), std::end(binding.keys), key) != std::end(binding.keys) && key != 0) {
        (this->*binding.run)();
        break;
      }
    if (const char* said = model_.take_message()) message_ = message_text(said);
    model_.fill_screen();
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
