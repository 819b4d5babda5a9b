#include "navigator/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A made-up address space: code of four-nibble instructions everywhere,
// analysed from CODE_FROM on (so that the lines above are known there
// only), one routine over 00000-0003F, a three-line object at 00100-0010F,
// a label line above 00040, and a jump at 00020 to 00080. Its text carries
// a generation, so that a change of the notes shows.
class FakeLines final : public LineSource {
 public:
  static constexpr int32_t CODE_FROM = 0x10;
  static constexpr int32_t OBJECT = 0x100;
  static constexpr int32_t OBJECT_END = 0x110;

  bool none = false;  // gives no line at all
  int generation = 0;

  void lines_at(int32_t address, bool object, std::vector<Line>& out) const override {
    if (none) return;
    if (object && address == OBJECT) {
      const int32_t starts[] = {OBJECT, OBJECT + 5, OBJECT + 10};
      for (int k = 0; k < 3; ++k) {
        int32_t next = k < 2 ? starts[k + 1] : OBJECT_END;
        out.push_back(Line{starts[k], next, true, false, OBJECT, OBJECT_END, {}, text(starts[k], "obj")});
      }
      return;
    }
    Line line{address, address + 4, object, false, -1, -1, {}, text(address, object ? "word" : "code")};
    if (address == 0x40) line.above.push_back({"LABEL:", STYLE_LABEL});
    // The code just below the object leads into it.
    line.next_object = line.next == OBJECT;
    out.push_back(line);
  }
  int32_t target_of(const Line& line) const override { return line.address == 0x20 ? 0x80 : -1; }
  bool is_object(int32_t address) const override { return address == OBJECT; }
  int32_t instruction_holding(int32_t address) const override {
    bool analysed = address >= CODE_FROM && (address < OBJECT || address >= OBJECT_END);
    return analysed ? address & ~3 : -1;
  }
  std::vector<int32_t> objects_holding(int32_t address) const override {
    if (address >= OBJECT && address < OBJECT_END) return {OBJECT};
    return {};
  }
  bool routine_bounds(int32_t address, int32_t* first, int32_t* last) const override {
    if (address < 0 || address >= 0x40) return false;
    *first = 0;
    *last = 0x3C;
    return true;
  }

 private:
  std::string text(int32_t address, const char* kind) const {
    return std::to_string(address) + " " + kind + " " + std::to_string(generation);
  }
};

int32_t cursor_address(const NavigatorModel& model) { return model.cursor_line().address; }
int32_t top_address(const NavigatorModel& model) { return model.here().lines[model.here().top].address; }
std::string said(NavigatorModel& model) {
  const char* message = model.take_message();
  return message ? message : "";
}

TEST(NavigatorModel, MovesStopAtTheEdgesOfWhatIsKnown) {
  enum Move { DOWN, UP, PAGE_DOWN, PAGE_UP, HOME, END };
  struct Case {
    const char* what;
    int32_t start;
    std::vector<Move> moves;
    int32_t cursor, top;  // the addresses of the cursor's line and of the first shown
    const char* message;
  };
  const Case cases[] = {
      {"down within the screen", 0x20, {DOWN, DOWN, DOWN}, 0x2C, 0x20, ""},
      {"down past the screen's end", 0x20, {DOWN, DOWN, DOWN, DOWN, DOWN}, 0x34, 0x28, ""},
      {"up over analysed code", 0x20, {UP, UP}, 0x18, 0x18, ""},
      {"up stops where nothing is known", 0x14, {UP, UP, UP}, 0x10, 0x10, "rien de connu au-dessus"},
      {"up from the first address", 0x00, {UP}, 0x00, 0x00, "rien de connu au-dessus"},
      {"down at the last address", 0xFFFF8, {DOWN, DOWN}, 0xFFFFC, 0xFFFF8, "fin de l'espace d'adresses"},
      // The screen's last line becomes its first, the cursor on its row.
      {"a page down", 0x20, {DOWN, PAGE_DOWN}, 0x30, 0x2C, ""},
      {"a page down and up again", 0x20, {DOWN, PAGE_DOWN, PAGE_UP}, 0x24, 0x20, ""},
      {"pages down to the end", 0xFFFF0, {PAGE_DOWN, PAGE_DOWN}, 0xFFFFC, 0xFFFFC, "fin de l'espace d'adresses"},
      {"a page up where nothing is known", 0x10, {PAGE_UP}, 0x10, 0x10, "rien de connu au-dessus"},
      // The label line above 00040 takes a row: one line fewer on the screen.
      {"a page down over a label", 0x38, {PAGE_DOWN}, 0x40, 0x40, ""},
      // Counted upwards, the pages over the label would hold other lines:
      // paging up comes back to the screens that paging down left.
      {"a page down over a label and up again", 0x3C, {PAGE_DOWN, PAGE_UP}, 0x3C, 0x3C, ""},
      {"pages down over a label and up again", 0x3C,
       {PAGE_DOWN, PAGE_DOWN, PAGE_DOWN, PAGE_UP, PAGE_UP, PAGE_UP}, 0x3C, 0x3C, ""},
      {"pages back up with the cursor moved within the screen", 0x3C,
       {PAGE_DOWN, PAGE_DOWN, DOWN, PAGE_UP, PAGE_UP}, 0x40, 0x3C, ""},
      // A move that scrolls forgets the pages turned: counted upwards.
      {"a page up after the screen scrolled", 0x3C,
       {PAGE_DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, PAGE_UP}, 0x4C, 0x44, ""},
      {"home in a routine", 0x28, {HOME}, 0x00, 0x00, ""},
      {"end in a routine", 0x08, {END}, 0x3C, 0x30, ""},
      {"end outside any routine", 0x80, {END}, 0x80, 0x80, "routine inconnue ici"},
      {"end of an object", 0x100, {END}, 0x10A, 0x100, ""},
      {"home from an object's last line", 0x100, {DOWN, DOWN, HOME}, 0x100, 0x100, ""},
      // Above an object's first line, the code that ends there.
      {"up out of an object", 0x100, {UP}, 0xFC, 0xFC, ""},
      // Below the code, the object's lines; above its middle line, its first.
      {"down into an object", 0xFC, {DOWN, DOWN}, 0x105, 0xFC, ""},
  };
  FakeLines source;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavigatorModel model(source);
    model.set_rows(4);
    model.start(c.start);
    for (Move move : c.moves) {
      switch (move) {
        case DOWN: model.move_down(1); break;
        case UP: model.move_up(1); break;
        case PAGE_DOWN: model.page_down(); break;
        case PAGE_UP: model.page_up(); break;
        case HOME: model.to_edge(false); break;
        case END: model.to_edge(true); break;
      }
      model.fill_screen();
    }
    EXPECT_EQ(c.cursor, cursor_address(model));
    EXPECT_EQ(c.top, top_address(model));
    EXPECT_EQ(c.message, said(model));
  }
}

TEST(NavigatorModel, AnObjectOpensAsAnObjectAndTogglesToCode) {
  FakeLines source;
  NavigatorModel model(source);
  model.start(FakeLines::OBJECT);
  EXPECT_TRUE(model.cursor_line().object);
  EXPECT_EQ("256 obj 0", model.cursor_line().text);
  model.toggle_display();
  EXPECT_FALSE(model.cursor_line().object);
  EXPECT_EQ("256 code 0", model.cursor_line().text);
}

TEST(NavigatorModel, FollowingATargetAndComingBackGivesTheSamePlace) {
  FakeLines source;
  NavigatorModel model(source);
  model.set_rows(4);
  model.start(0x18);
  model.move_down(2);  // on 00020, the jump
  model.fill_screen();
  const size_t top = model.here().top, cursor = model.here().cursor, lines = model.here().lines.size();
  model.follow();
  EXPECT_EQ(0x80, cursor_address(model));
  EXPECT_EQ(1u, model.back_count());
  // Nowhere to follow from 00080, and nothing ahead yet.
  model.follow();
  EXPECT_EQ("pas de cible sur cette ligne", said(model));
  model.forward();
  EXPECT_EQ("rien en avant", said(model));
  EXPECT_EQ(0x80, cursor_address(model));

  model.back();
  EXPECT_EQ(0u, model.back_count());
  EXPECT_EQ(top, model.here().top);
  EXPECT_EQ(cursor, model.here().cursor);
  EXPECT_EQ(lines, model.here().lines.size());
  EXPECT_EQ(0x20, cursor_address(model));
  model.back();
  EXPECT_EQ("rien en arrière", said(model));
  model.forward();
  EXPECT_EQ(0x80, cursor_address(model));
  // A new place forgets the ones ahead.
  model.back();
  model.go_to(0x40);
  model.forward();
  EXPECT_EQ("rien en avant", said(model));
  EXPECT_EQ(0x40, cursor_address(model));
}

// Inside an object that holds no code there, the object's display, the
// cursor on the line that holds the address; the place left comes back.
TEST(NavigatorModel, GoingIntoAnObjectPutsTheCursorOnTheLineHoldingTheAddress) {
  struct Case {
    const char* what;
    bool into;  // go_into the object, else go_to the address alone
    int32_t address;
    int32_t cursor;
  };
  const Case cases[] = {
      {"an address inside an object", false, 0x107, 0x105},
      {"an object's last line", false, FakeLines::OBJECT_END - 1, 0x10A},
      {"into the object at its start", true, FakeLines::OBJECT, FakeLines::OBJECT},
      {"into the object at a line's start", true, 0x105, 0x105},
      {"into the object within its last line", true, 0x10C, 0x10A},
  };
  FakeLines source;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavigatorModel model(source);
    model.set_rows(4);
    model.start(0x20);
    if (c.into)
      model.go_into(FakeLines::OBJECT, c.address);
    else
      model.go_to(c.address);
    EXPECT_TRUE(model.cursor_line().object);
    EXPECT_EQ(FakeLines::OBJECT, model.cursor_line().object_start);
    EXPECT_EQ(c.cursor, cursor_address(model));
    EXPECT_EQ(1u, model.back_count());
    model.back();
    EXPECT_EQ(0x20, cursor_address(model));
  }
}

TEST(NavigatorModel, ChangedNotesShowInThePlacesComeBackTo) {
  FakeLines source;
  NavigatorModel model(source);
  model.set_rows(4);
  model.start(0x20);
  model.move_down(1);
  model.go_to(FakeLines::OBJECT);
  source.generation = 1;
  model.notes_changed();
  EXPECT_EQ("256 obj 1", model.cursor_line().text);
  model.back();
  // The place left before the change is made again, line for line.
  EXPECT_EQ(0x24, cursor_address(model));
  for (const Line& line : model.here().lines) EXPECT_EQ('1', line.text.back()) << line.text;
}

TEST(NavigatorModel, ALongWalkKeepsBoundedLinesAroundTheCursor) {
  FakeLines source;
  NavigatorModel model(source);
  model.set_rows(4);
  model.start(0x200);
  model.move_down(6000);
  EXPECT_EQ(0x200 + 6000 * 4, cursor_address(model));
  EXPECT_LE(model.here().lines.size(), 4096u);
  // The lines kept still run one after the other up to the cursor's.
  const Place& here = model.here();
  for (size_t k = 1; k <= here.cursor; ++k) ASSERT_EQ(here.lines[k - 1].next, here.lines[k].address) << k;
}

TEST(NavigatorModel, AnEmptySourceGivesAnEmptyModelThatSaysSo) {
  FakeLines source;
  source.none = true;
  NavigatorModel model(source);
  model.start(0x20);
  EXPECT_TRUE(model.empty());
  model.move_down(1);
  model.move_up(1);
  model.page_down();
  model.page_up();
  model.to_edge(true);
  model.toggle_display();
  model.fill_screen();
  EXPECT_TRUE(model.empty());
  model.follow();
  EXPECT_EQ("pas de cible sur cette ligne", said(model));
}

}  // namespace
