// The prompt, the eight-line history, the resolution of addresses and the
// dispatch of the commands.
#include <cctype>
#include <cstring>

#include "entries/entries.h"
#include "monitor/commands.h"
#include "monitor/monitor.h"
#include "objects/objects.h"
#include "platform/console.h"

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
bool quit = false;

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

void list_history() {
  for (int k = HISTORY_SLOTS - 1; k >= 0; --k) {
    int slot = history_index - k;
    if (slot < 0) slot += HISTORY_SLOTS;
    print_text("%s\n", history[slot]);
  }
}

// Runs one command line. Every letter but those of the commands without an
// address has its address resolved first, also a letter that names no
// command, so an unknown name is reported before an unknown command.
void run_line(char* line) {
  char* cursor = line;
  char* token = next_token(&cursor);
  for (char* c = token; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  const Command* command = find_command(token[0]);
  if (command != nullptr && !command->takes_address) {
    command->run(-1, cursor);
    return;
  }

  token = next_token(&cursor);
  int32_t address = parse_hex_address(token);
  if (address < 0 && token[0] != '\0') address = symbol_address(token);
  if (address < 0) {
    print_failure(MSG_UNKNOWN_SYMBOL, typed_text_shown(token).c_str());
    return;
  }
  if (command == nullptr) {
    print_failure(MSG_UNKNOWN_COMMAND);
    return;
  }
  command->run(address, cursor);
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

void end_session(int32_t, const char*) { quit = true; }

void command_loop(const char* prompt) {
  std::memset(history, 0, sizeof history);
  history_index = 0;
  quit = false;
  char line[SLOT_SIZE];
  for (;;) {
    print_text("%s: ", prompt);
    LineStatus status = read_line(line, sizeof line);
    if (status == LINE_END) return;  // end of input ends the session as Q does
    if (status == LINE_TOO_LONG) {
      print_failure(MSG_LINE_TOO_LONG, SLOT_SIZE - 1);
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
    run_line(line);
    if (quit) return;
  }
}
