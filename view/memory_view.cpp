// The full-screen memory view of the M command, moved with the digit keys of
// the numeric keypad or with the terminal keys that those digits carry.
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "rom/rom.h"
#include "view/view.h"

namespace {

constexpr int ROWS = 16;
constexpr int ROW_NIBBLES = 32;
constexpr int SCREEN_NIBBLES = ROWS * ROW_NIBBLES;
static_assert(SCREEN_NIBBLES <= ROM_MAX_READ, "one read fills the screen");

// The last full screen below the end of the 20-bit address space.
constexpr int64_t LAST_VIEW = 0x100000 - SCREEN_NIBBLES;

struct KeyMove {
  int digit;
  int key;  // the terminal key that the keypad digit carries
  int move;
};

// clang-format off
constexpr KeyMove KEY_MOVES[] = {
    {'1', KEY_END,   +0x1000},
    {'2', KEY_DOWN,  +ROW_NIBBLES},
    {'3', KEY_PGDN,  +SCREEN_NIBBLES},
    {'4', KEY_LEFT,  -1},
    {'6', KEY_RIGHT, +1},
    {'7', KEY_HOME,  -0x1000},
    {'8', KEY_UP,    -ROW_NIBBLES},
    {'9', KEY_PGUP,  -SCREEN_NIBBLES},
};
// clang-format on

int move_of(int key) {
  for (const KeyMove& m : KEY_MOVES)
    if (key == m.digit || key == m.key) return m.move;
  return 0;
}

void append_chars(std::string& screen, const char* chars, int count) {
  for (int i = 0; i < count; ++i) append_rom_char(screen, static_cast<unsigned char>(chars[i]));
}

// count characters into destination, one per pair of nibble digits (0-1,
// 2-3, ...), the first digit the low half of the byte. Bytes 0x20 to 0x7F
// stand for themselves, all others for ".". The caller terminates the text.
void nibbles_to_chars(char* destination, const char* nibbles, int count) {
  for (int i = 0; i < count; ++i) {
    int value = hex_value(nibbles[2 * i]) + 16 * hex_value(nibbles[2 * i + 1]);
    destination[i] = value >= 0x20 && value <= 0x7F ? static_cast<char>(value) : '.';
  }
}

// Draws the 17 lines of the screen that starts at view_address: a header of
// column digits, then 16 rows of 32 nibbles with their characters at both
// byte alignments. Each line ends with line_end.
void draw_memory_screen(const RomImage& image, int32_t view_address, const char* line_end) {
  char text[SCREEN_NIBBLES + 1];
  image.read_nibbles(view_address, SCREEN_NIBBLES, text);

  // Row addresses are worked out in 64 bits: a start typed near the top of
  // the signed range must not overflow on the rows below it.
  const int64_t base = view_address;
  std::string screen = " adr  ";
  for (int k = 0; k < ROW_NIBBLES; ++k) screen += "0123456789abcdef"[(base + k) & 0xF];
  screen += line_end;

  for (int r = 0; r < ROWS; ++r) {
    const char* row = text + r * ROW_NIBBLES;
    char address[24];
    std::snprintf(address, sizeof address, "%5lX ", static_cast<long>(base + r * ROW_NIBBLES));
    screen += address;
    screen.append(row, ROW_NIBBLES);

    char chars[ROW_NIBBLES / 2];
    nibbles_to_chars(chars, row, ROW_NIBBLES / 2);
    screen += "  ";
    append_chars(screen, chars, ROW_NIBBLES / 2);

    // The odd alignment's last pair on the last row would need the nibble
    // after the screen, which is not read.
    screen += "  ";
    if (r < ROWS - 1) {
      nibbles_to_chars(chars, row + 1, ROW_NIBBLES / 2);
      append_chars(screen, chars, ROW_NIBBLES / 2);
    } else {
      nibbles_to_chars(chars, row + 1, ROW_NIBBLES / 2 - 1);
      append_chars(screen, chars, ROW_NIBBLES / 2 - 1);
      screen += '.';
    }
    screen += line_end;
  }
  write_text(screen);
}

}  // namespace

void memory_view(const RomImage& image, int32_t address) {
  // A script gets the one screen as lines of text.
  if (batch_mode()) {
    draw_memory_screen(image, address, "\n");
    return;
  }
  // The start is drawn as given, even outside the address space; every key
  // then brings the view back into it.
  int64_t view = address;
  for (;;) {
    clear_screen();
    draw_memory_screen(image, static_cast<int32_t>(view), "\r\n");
    int key = read_key();
    if (key == KEY_ESC) return;  // the last screen stays, the prompt follows it
    view += move_of(key);
    if (view < 0) view = 0;
    if (view > LAST_VIEW) view = LAST_VIEW;
  }
}
