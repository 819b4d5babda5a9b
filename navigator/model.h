// The navigator's model: the lines of a place, its cursor and first line
// shown, the moves over them, and the history of places. It knows no
// terminal: its lines come from a LineSource, and what it has to say after a
// move is a message that the screen shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "navigator/lines.h"

// Where the model takes its lines and what it knows of what lies around
// them: the listing, the object display and the flow analysis, or, in the
// tests, a made-up address space.
class LineSource {
 public:
  // The lines at address (see lines_at): the one instruction there, or the
  // whole top-level object. May give none.
  virtual void lines_at(int32_t address, bool object, std::vector<Line>& out) const = 0;
  // The address the line leads to, or -1.
  virtual int32_t target_of(const Line& line) const = 0;
  // Whether address opens as an object rather than as code.
  virtual bool is_object(int32_t address) const = 0;
  // The first nibble of the analysed instruction that holds address, or -1.
  virtual int32_t instruction_holding(int32_t address) const = 0;
  // The objects proven whole that hold address, the innermost first.
  virtual std::vector<int32_t> objects_holding(int32_t address) const = 0;
  // The lowest instruction of the routine holding address and the start of
  // its highest; false when no routine holds it.
  virtual bool routine_bounds(int32_t address, int32_t* first, int32_t* last) const = 0;

 protected:
  ~LineSource() = default;
};

// A place of the view: its lines, the first one on the screen and the
// cursor's. generation is that of the notes when its lines were made: a
// place made before a change of the notes is made again when it comes back.
struct Place {
  std::deque<Line> lines;
  size_t top = 0;
  size_t cursor = 0;
  int generation = 0;
  // The pages turned down, as the addresses of the first line shown
  // before and after each: a page up from the after comes back to the
  // before, since a page counted upwards may hold other lines (label rows
  // fall differently) and would not.
  std::vector<std::pair<int32_t, int32_t>> pages_down;
};

class NavigatorModel {
 public:
  explicit NavigatorModel(const LineSource& source) : source_(source) {}

  // The rows that lines may take on the screen (label and comment lines
  // above a line take rows of their own).
  void set_rows(int rows);

  // The first place, at address in the display that address opens in.
  void start(int32_t address);
  const Place& here() const { return here_; }
  bool empty() const { return here_.lines.empty(); }
  // The line under the cursor; only when not empty().
  const Line& cursor_line() const { return here_.lines[here_.cursor]; }
  size_t back_count() const { return back_.size(); }

  // What the last moves had to say (an untranslated message), or nullptr;
  // taken, it is cleared.
  const char* take_message();

  void move_down(size_t count);
  void move_up(size_t count);
  void page_down();
  void page_up();
  // Home and End: the edges of the object under the cursor, or of the
  // routine that holds its code.
  void to_edge(bool end);
  // Keeps the cursor's line on the screen, after a change of its size.
  void show_cursor_line();
  // Makes lines until the screen from the first line shown is full.
  void fill_screen();

  // A new place at address, this one kept for coming back; the places
  // ahead of it are forgotten.
  void go_to(int32_t address, bool object);
  // As an object where one lies there; inside a walked object that holds
  // no code there, the display of the innermost such object, the cursor
  // on the line that holds address; else as code.
  void go_to(int32_t address);
  // A new place, this one kept, at the display of the object at object,
  // the cursor on the line that holds address within it.
  void go_into(int32_t object, int32_t address);
  // The target of the cursor's line.
  void follow();
  void back();
  void forward();
  // The other display (code or object) of the cursor's address, in place.
  void toggle_display();
  // The notes changed: every place's lines say it when shown.
  void notes_changed();

 private:
  void open(Place& place, int32_t address, bool object);
  void append_lines(Place& place, int32_t address, bool object);
  bool extend_below(Place& place);
  bool extend_above(Place& place);
  bool instruction_above(Place& place);
  bool object_above(Place& place);
  void push_above(Place& place, std::vector<Line>& made);
  bool ensure_line(Place& place, size_t index);
  void trim(Place& place);
  void rebuild(Place& place);
  void anchor(int32_t address, bool object, size_t lines_above);
  // This place made anew at address, as go_to(address) takes it.
  void open_at(int32_t address);
  // This place made anew at the object's display, the cursor on address's
  // line.
  void open_into(int32_t object, int32_t address);
  // This place goes on the back stack, before a new one is made.
  void leave_here();
  void to_routine_edge(bool end);
  bool cursor_shown() const;
  bool page_back();
  size_t lines_on_screen() const;
  void step(std::vector<Place>& from, std::vector<Place>& to, const char* empty);

  const LineSource& source_;
  int rows_ = 22;
  Place here_;
  std::vector<Place> back_;
  std::vector<Place> forward_;
  const char* message_ = nullptr;
  int generation_ = 0;
};
