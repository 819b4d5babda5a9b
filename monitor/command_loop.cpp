// The prompt, the eight-line history, the resolution of addresses and the
// dispatch of the commands.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "libraries/libraries.h"
#include "monitor/commands.h"
#include "monitor/monitor.h"
#include "names/names.h"
#include "objects/objects.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/json.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {

const char MSG_UNKNOWN_COMMAND[] = N_("Erreur: commande inconnue\n");
const char MSG_NO_JSON[] = N_("Erreur: pas de sortie JSON pour %s\n");
const char MSG_LINE_TOO_LONG[] = N_("Erreur: ligne trop longue (%d caractères au plus)\n");
const char MSG_UNREADABLE_SCRIPT[] = N_("zarnik: fichier de commandes %s illisible (%d) : %s\n");
const char MSG_ENDLESS_LINE[] = N_("zarnik: %s, ligne %lu : plus de %zu caractères, lecture arrêtée\n");
const char STANDARD_INPUT_NAME[] = N_("entrée standard");

// A history slot holds 81 characters of text; a command line is taken only
// when it fits one whole.
constexpr int HISTORY_SLOTS = 8;
constexpr int SLOT_SIZE = 82;

char history[HISTORY_SLOTS][SLOT_SIZE];
int history_index = 0;
bool quit = false;
// The workspace whose names Tab completes: the line editor's completer is
// the process's one, and so is the session that it completes for.
const Workspace* completion_workspace = nullptr;

// The names that word completes to: the tables' and the user's, and the
// libraries' command names.
void complete_name(const std::string& word, Completions& names) {
  if (completion_workspace == nullptr) return;
  const LibraryNames libraries(*completion_workspace);
  names_completing(completion_workspace->names(), word, names, &libraries);
}

void list_history() {
  for (int k = HISTORY_SLOTS - 1; k >= 0; --k) {
    int slot = history_index - k;
    if (slot < 0) slot += HISTORY_SLOTS;
    // Typed control characters come back escaped, as in the messages: a
    // typed escape sequence must not act again on the terminal.
    print_text("%s\n", typed_text_shown(history[slot]).c_str());
  }
}

// Runs one command line. Every letter but those of the commands without an
// address has its address resolved first, also a letter that names no
// command, so an unknown name is reported before an unknown command.
void run_line(const Session& session, const char* line) {
  const char* cursor = line;
  std::string_view word = next_word(cursor);
  char letter = word.empty() ? '\0' : word[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const Command* command = find_command(letter);
  if (command != nullptr && json_output() && command->json == NO_JSON) {
    print_failure(MSG_NO_JSON, typed_text_shown(std::string(word).c_str()).c_str());
    return;
  }
  if (command != nullptr && !command->takes_address) {
    command->run(session, -1, cursor);
    return;
  }

  int32_t address;
  if (!resolve_address(session.workspace, std::string(next_word(cursor)).c_str(), &address)) return;
  if (command == nullptr) {
    print_failure(MSG_UNKNOWN_COMMAND);
    return;
  }
  if (!address_in_memory(address)) return;
  // The listings in colour only when asked for whatever the output is:
  // their text is otherwise what it has always been.
  bool colored = color_choice_given() == COLOR_ALWAYS && !json_output() && letter != '\0' && std::strchr("DORX", letter) != nullptr;
  // The listings and the object displays render their records, each part
  // in the style of its kind.
  if (colored) set_styled_output(true);
  command->run(session, address, cursor);
  if (colored) set_styled_output(false);
}

// Tab completes the address word, the second word of the line, with the
// names of the entry tables.
void complete_address_word(const std::string& before, const std::string& word, Completions& names) {
  size_t command_start = before.find_first_not_of(' ');
  if (command_start == std::string::npos) return;
  size_t command_end = before.find(' ', command_start);
  if (command_end == std::string::npos || before.find_first_not_of(' ', command_end) != std::string::npos)
    return;
  complete_name(word, names);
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

void end_session(const Session&, int32_t, const char*) { quit = true; }

void complete_answer_word(const std::string& before, const std::string& word, Completions& names) {
  if (before.find_first_not_of(' ') == std::string::npos) complete_name(word, names);
}

namespace {

void start_session() {
  std::memset(history, 0, sizeof history);
  history_index = 0;
  quit = false;
}

// A Q alone ends a session: kept, it would be the line that Up recalls
// first in the next one.
bool worth_recalling(const std::string& line) {
  size_t first = line.find_first_not_of(' ');
  size_t last = line.find_last_not_of(' ');
  return first == std::string::npos || last != first || (line[first] != 'Q' && line[first] != 'q');
}

// A line as typed at the prompt: the history lines "//" and "/", the
// storing of every other line that is not empty, then its command.
void take_line(const Session& session, char* line) {
  if (line[0] == '/') {
    if (line[1] == '/') {
      if (json_output())
        print_failure(MSG_NO_JSON, "//");
      else
        list_history();
      line[0] = '\0';
    } else {
      std::memcpy(line, history[history_index], SLOT_SIZE);
    }
  } else if (line[0] != '\0') {
    if (++history_index >= HISTORY_SLOTS) history_index = 0;
    std::memcpy(history[history_index], line, SLOT_SIZE);
  }
  if (line[0] != '\0') run_line(session, line);
}

// A line of a script, run as typed, except that a line too long for the
// history is refused. False when it failed.
bool take_script_line(const Session& session, const char* text, size_t length) {
  clear_failure_reported();
  if (length >= SLOT_SIZE) {
    print_failure(MSG_LINE_TOO_LONG, SLOT_SIZE - 1);
    return false;
  }
  char line[SLOT_SIZE] = {};
  std::memcpy(line, text, length);
  take_line(session, line);
  return !failure_reported();
}

// Script files skip their blank lines (empty, or of blanks only) and their
// comments, lines that begin with "#".
bool skipped_in_script(const char* text, size_t length) {
  if (length > 0 && text[0] == '#') return true;
  for (size_t k = 0; k < length; ++k)
    if (text[k] != ' ') return false;
  return true;
}

// A line of a script file as read, its end of line gone: a "\r" before it
// dropped, a blank or comment line skipped. False when it failed.
bool take_script_file_line(const Session& session, const char* text, size_t length) {
  if (length > 0 && text[length - 1] == '\r') --length;
  return skipped_in_script(text, length) || take_script_line(session, text, length);
}

// Runs the lines of a script file's text, up to its end or Q; false when
// any failed.
bool run_script_text(const Session& session, const std::string& text) {
  bool all_ran = true;
  size_t at = 0;
  while (at < text.size() && !quit) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    all_ran = take_script_file_line(session, text.data() + at, end - at) && all_ran;
    at = end + 1;
  }
  return all_ran;
}

// The lines of a script file, read as they run.
bool run_script_file(const Session& session, const std::string& name) {
  int error = 0;
  int handle = file_open_stream(name.c_str(), &error);
  if (handle < 0) {
    print_failure(MSG_UNREADABLE_SCRIPT, name.c_str(), error, file_error_text(error));
    return false;
  }
  LineReader reader(handle);
  bool all_ran = true;
  unsigned long number = 0;
  std::string line;
  while (!quit) {
    LineReader::Result r = reader.next(line, LINE_BOUND, &error);
    if (r == LineReader::END) break;
    ++number;
    if (r == LineReader::FAILED) {
      print_failure(MSG_UNREADABLE_SCRIPT, name.c_str(), error, file_error_text(error));
      all_ran = false;
      break;
    }
    if (r == LineReader::TOO_LONG) {
      print_failure(MSG_ENDLESS_LINE, name.c_str(), number, LINE_BOUND);
      all_ran = false;
      break;
    }
    all_ran = take_script_file_line(session, line.data(), line.size()) && all_ran;
  }
  file_close(handle);
  return all_ran;
}

// The same for the lines of standard input.
bool run_script_input(const Session& session) {
  bool all_ran = true;
  char line[SLOT_SIZE];
  unsigned long number = 0;
  while (!quit) {
    LineStatus status = read_line(line, sizeof line);
    if (status == LINE_END) break;
    ++number;
    if (status == LINE_ENDLESS) {
      print_failure(MSG_ENDLESS_LINE, message_text(STANDARD_INPUT_NAME), number, LINE_BOUND);
      return false;
    }
    size_t length = std::strlen(line);
    if (status == LINE_TOO_LONG) length = SLOT_SIZE;  // refused below
    if (!skipped_in_script(line, length)) all_ran = take_script_line(session, line, length) && all_ran;
  }
  return all_ran;
}

}  // namespace

bool run_batch(const Session& session, const std::vector<ScriptSource>& sources) {
  start_session();
  bool all_ran = true;
  for (const ScriptSource& source : sources) {
    if (quit) break;
    switch (source.kind) {
      case ScriptSource::COMMAND_LINE:
        all_ran = take_script_line(session, source.text.data(), source.text.size()) && all_ran;
        break;
      case ScriptSource::SCRIPT_TEXT: all_ran = run_script_text(session, source.text) && all_ran; break;
      case ScriptSource::SCRIPT_FILE: all_ran = run_script_file(session, source.text) && all_ran; break;
      case ScriptSource::STANDARD_INPUT: all_ran = run_script_input(session) && all_ran; break;
    }
  }
  return all_ran;
}

void command_loop(const Session& session, const char* prompt) {
  start_session();
  completion_workspace = &session.workspace;
  char line[SLOT_SIZE];
  const std::string prompt_text = std::string(prompt) + ": ";
  set_completer(complete_address_word);
  set_recall_filter(worth_recalling);
  if (!batch_mode()) console_take_interrupts();
  for (unsigned long number = 1;; ++number) {
    LineStatus status = read_command_line(prompt_text.c_str(), line, sizeof line);
    if (status == LINE_END) return;  // end of input ends the session as Q does
    if (status == LINE_ENDLESS) {
      print_failure(MSG_ENDLESS_LINE, message_text(STANDARD_INPUT_NAME), number, LINE_BOUND);
      return;
    }
    if (status == LINE_TOO_LONG) {
      print_failure(MSG_LINE_TOO_LONG, SLOT_SIZE - 1);
      continue;
    }
    take_line(session, line);
    if (quit) return;
  }
}
