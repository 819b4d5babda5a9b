// The prompt, the eight-line history, the resolution of addresses and the
// dispatch of the commands.
#include <cctype>
#include <cstring>

#include "disasm/disasm.h"
#include "entries/entries.h"
#include "monitor/monitor.h"
#include "objects/objects.h"
#include "platform/console.h"
#include "view/view.h"

namespace {

const char MSG_UNKNOWN_SYMBOL[] = "Symbole %s inconnu\n";
const char MSG_UNKNOWN_COMMAND[] = "Erreur: commande inconnue\n";
const char MSG_LINE_TOO_LONG[] = "Erreur: ligne trop longue (%d caractères au plus)\n";

// A history slot holds 81 characters of text; a command line is taken only
// when it fits one whole.
constexpr int HISTORY_SLOTS = 8;
constexpr int SLOT_SIZE = 82;

char history[HISTORY_SLOTS][SLOT_SIZE];
int history_index = 0;

// Splits the next blank-separated word off *cursor. Only the blank (0x20)
// separates; a tab belongs to the word. The word is NUL-terminated in place
// and *cursor moves past the blank that ended it.
char* next_token(char** cursor) {
  char* p = *cursor;
  while (*p == ' ') ++p;
  char* start = p;
  while (*p != '\0' && *p != ' ') ++p;
  if (*p == ' ') *p++ = '\0';
  *cursor = p;
  return start;
}

// Runs one command line; false when it asked to quit.
bool run_line(char* line) {
  char* cursor = line;
  char* command = next_token(&cursor);
  for (char* c = command; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  char letter = command[0];

  if (letter == '?') {
    print_help();
    return true;
  }
  if (letter == 'Q') return false;

  char* token = next_token(&cursor);
  int32_t address = parse_hex_address(token);
  if (address < 0 && token[0] != '\0') address = symbol_address(token);
  if (address < 0) {
    print_text(MSG_UNKNOWN_SYMBOL, typed_text_shown(token).c_str());
    return true;
  }

  switch (letter) {
    case 'D': disassemble_pages(address); break;
    case 'M': memory_view(address); break;
    case 'O': show_object(address, true); break;
    case 'S': search_memory(address, cursor); break;
    case 'R': rom_walk(address); break;
    default: print_text(MSG_UNKNOWN_COMMAND); break;
  }
  return true;
}

}  // namespace

int32_t parse_hex_address(const char* token) {
  if (token[0] == '\0') return -1;
  uint64_t value = 0;
  for (const char* p = token; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!std::isxdigit(c) || c >= 0x80) return -1;
    int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (value <= 0xFFFFFFFFu) value = value * 16 + static_cast<uint64_t>(digit);
  }
  if (value > 0xFFFFFFFFu) return 0x7FFFFFFF;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void list_history() {
  for (int k = HISTORY_SLOTS - 1; k >= 0; --k) {
    int slot = history_index - k;
    if (slot < 0) slot += HISTORY_SLOTS;
    print_text("%s\n", history[slot]);
  }
}

void command_loop(const char* prompt) {
  std::memset(history, 0, sizeof history);
  history_index = 0;
  char line[SLOT_SIZE];
  for (;;) {
    print_text("%s: ", prompt);
    LineStatus status = read_line(line, sizeof line);
    if (status == LINE_END) return;  // end of input ends the session as Q does
    if (status == LINE_TOO_LONG) {
      print_text(MSG_LINE_TOO_LONG, SLOT_SIZE - 1);
      continue;
    }
    if (line[0] == '/') {
      if (line[1] == '/') {
        list_history();
        line[0] = '\0';
      } else {
        std::memcpy(line, history[history_index], SLOT_SIZE);
      }
    } else if (line[0] != '\0') {
      if (++history_index >= HISTORY_SLOTS) history_index = 0;
      std::memcpy(history[history_index], line, SLOT_SIZE);
    }
    if (line[0] == '\0') continue;
    if (!run_line(line)) return;
  }
}
