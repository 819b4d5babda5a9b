// The command line on a terminal: libedit for the editing keys, a recall
// history that lasts across sessions, and completion of names.
//
// The recall history file holds one command line per line, the newest last.
// Each line entered is appended with one write under an exclusive lock, so
// two sessions at once interleave whole lines and a crash loses at most the
// line being typed. Trimming to the last lines rewrites the file whole under
// a new name and renames it over the old one; a session that waited for the
// lock on the old file sees that the name now leads to another file and
// takes the lock again on that one.
#include <errno.h>
#include <histedit.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_internal.h"
#include "platform/file.h"
#include "platform/file_mode.h"
#include "platform/keys.h"
#include "platform/messages.h"

// libedit's completion, exported by the library but declared in no header
// that it installs. With an attempted-completion function the match goes
// into the line as it is, unquoted.
extern "C" int fn_complete(EditLine*, char* (*)(const char*, int),
                           char** (*)(const char*, int, int), const wchar_t*, const wchar_t*,
                           const char* (*)(const char*), size_t, int*, int*, int*, int*);

namespace {

const char MSG_NO_HISTORY[] = N_("Historique des commandes non conservé : %s (erreur %d)\n");
const char MSG_HISTORY_REFUSED[] = N_("Historique des commandes non conservé : %s : %s\n");
const char MSG_NO_HOME[] =
    N_("Historique des commandes non conservé : ni XDG_STATE_HOME ni HOME ne sont définis\n");

constexpr int RECALLED_LINES = 1000;
// Past the lines kept, a session appends this many more before it trims.
constexpr int TRIM_SLACK = 1000;
// libedit lists the matches of a second Tab, and asks first past this many.
constexpr size_t LISTED_WITHOUT_ASKING = 100;

EditLine* editor = nullptr;
History* recall = nullptr;
History* searches = nullptr;  // made at the first search

// A list of lines to recall, each once, the latest RECALLED_LINES of them.
History* new_recall_list() {
  History* list = history_init();
  HistEvent event;
  history(list, &event, H_SETSIZE, RECALLED_LINES);
  history(list, &event, H_SETUNIQUE, 1);
  return list;
}
// While an answer is typed on the screen, a lone Esc gives it up.
bool escape_gives_up = false;
std::string prompt_text;
bool line_discarded = false;
Completer completer = nullptr;
RecallFilter recall_filter = nullptr;

std::string history_path;  // empty when the history is not kept
int appended_since_trim = 0;
std::string last_entered;

// ---- The history file -------------------------------------------------------

// Opens the history file and locks it; -1 with *error set. The lock is on
// the file that the name leads to once it is held.
int open_locked(int* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Only a regular file, or the one that a symbolic link leads to: a
    // device or a FIFO in its place is no history.
    struct stat found;
    if (::stat(history_path.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) {
      *error = file_refusal_of_mode(found.st_mode);
      return -1;
    }
    int fd = ::open(history_path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
      *error = errno;
      return -1;
    }
    if (!file_is_regular(fd)) {
      ::close(fd);  // came in between: taken as the case above
      *error = FILE_REFUSED_OTHER;
      return -1;
    }
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        *error = errno;
        ::close(fd);
        return -1;
      }
    }
    struct stat held, named;
    if (fstat(fd, &held) == 0 && stat(history_path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return fd;
    ::close(fd);  // replaced while we waited: lock the new one
  }
  *error = EAGAIN;
  return -1;
}

bool read_all(int fd, std::string& text, int* error) {
  text.clear();
  char buf[65536];
  int64_t offset = 0;
  for (;;) {
    long long n = file_read_at(fd, offset, buf, sizeof buf, error);
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buf, static_cast<size_t>(n));
    offset += n;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// With the file locked (fd): keeps its last lines only, written whole
// under a new name first. A history kept elsewhere behind a symbolic link
// (a folder of dotfiles) is rewritten in place through the link, as shells
// do, so that the link stays.
void trim_locked(int fd, const std::vector<std::string>& lines) {
  if (lines.size() <= static_cast<size_t>(RECALLED_LINES)) return;
  std::string kept;
  for (size_t k = lines.size() - RECALLED_LINES; k < lines.size(); ++k) kept += lines[k] + "\n";
  int error = 0;
  struct stat named;
  if (::lstat(history_path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
    // The kept lines are the file's own last ones: written from its start,
    // and the rest cut off.
    if (::ftruncate(fd, 0) == 0) file_write_all(fd, kept.data(), kept.size(), &error);
  } else {
    write_file_atomically(history_path.c_str(), kept.data(), kept.size(), &error);
  }
  appended_since_trim = 0;
}

// Finds the file's place, creates its folder, reads the earlier lines into
// the recall history and trims the file. Says once why, when it cannot.
void open_history_file() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string folder;
  if (state != nullptr && state[0] == '/') {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      print_message(MSG_NO_HOME);
      return;
    }
    folder = std::string(home) + "/.local/state";
  }
  folder += "/zarnik";
  // Each level of the folder, as mkdir -p; an existing one is fine.
  for (size_t slash = 1; slash != std::string::npos;) {
    slash = folder.find('/', slash + 1);
    std::string level = folder.substr(0, slash);
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
      print_message(MSG_NO_HISTORY, level.c_str(), errno);
      return;
    }
  }
  history_path = folder + "/history";
  int error = 0;
  int fd = open_locked(&error);
  std::string text;
  if (fd < 0 || !read_all(fd, text, &error)) {
    if (error < 0)
      print_message(MSG_HISTORY_REFUSED, history_path.c_str(), file_error_text(error));
    else
      print_message(MSG_NO_HISTORY, history_path.c_str(), error);
    if (fd >= 0) ::close(fd);
    history_path.clear();
    return;
  }
  std::vector<std::string> lines = lines_of(text);
  HistEvent event;
  size_t first = lines.size() > static_cast<size_t>(RECALLED_LINES) ? lines.size() - RECALLED_LINES : 0;
  for (size_t k = first; k < lines.size(); ++k) history(recall, &event, H_ENTER, lines[k].c_str());
  if (!lines.empty()) last_entered = lines.back();
  trim_locked(fd, lines);
  ::close(fd);
}

void append_to_history_file(const std::string& line) {
  if (history_path.empty()) return;
  int error = 0;
  int fd = open_locked(&error);
  if (fd < 0) return;
  std::string record = line + "\n";
  // After a crash in the middle of a write the file may end inside a line.
  struct stat st;
  char last = '\n';
  if (fstat(fd, &st) == 0 && st.st_size > 0) file_read_at(fd, st.st_size - 1, &last, 1, &error);
  if (last != '\n') record.insert(0, 1, '\n');
  file_write_all(fd, record.data(), record.size(), &error);
  if (++appended_since_trim > TRIM_SLACK) {
    std::string text;
    if (read_all(fd, text, &error)) trim_locked(fd, lines_of(text));
  }
  ::close(fd);
}

// ---- libedit ----------------------------------------------------------------

char* prompt_of(EditLine*) { return const_cast<char*>(prompt_text.c_str()); }

// The terminal's width when the line was last drawn.
int editor_columns = 0;

// How many columns the prompt and the line up to the cursor take.
int cursor_offset(EditLine* el) {
  const LineInfoW* line = el_wline(el);
  int columns = 0;
  for (const char* p = prompt_text.c_str(); *p; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++columns;
  for (const wchar_t* p = line->buffer; p < line->cursor; ++p) {
    int w = ::wcwidth(*p);
    columns += w > 0 ? w : 0;
  }
  return columns;
}

// libedit's input: the console's bytes (keys typed at a listing's wait come
// first), decoded in the user's character set; signals are answered here.
int read_editor_char(EditLine* el, wchar_t* out) {
  char bytes[MB_LEN_MAX];
  size_t count = 0;
  for (;;) {
    if (take_interrupt()) {
      // Ctrl-C: the line ends here and is thrown away, as shells do.
      line_discarded = true;
      *out = L'\n';
      return 1;
    }
    if (take_resized()) {
      // Back to the start of the line as the old width laid it out, and the
      // rest of the screen cleared: the line is then drawn once, at the new
      // width, however many resizes came.
      int rows_above = cursor_offset(el) / (editor_columns > 0 ? editor_columns : 80);
      if (rows_above > 0) print_text("\x1b[%dA", rows_above);
      write_text("\r\x1b[J", 4);
      flush_output();
      editor_columns = terminal_columns();
      if (!window_beyond_frame()) el_resize(el);
      el_set(el, EL_REFRESH);
    }
    if (take_continued()) el_set(el, EL_REFRESH);
    InputWait wait = wait_for_input();
    if (wait == INPUT_END) return 0;
    if (wait == INPUT_SIGNAL) continue;
    bytes[count++] = static_cast<char>(take_input_byte());
    // An Esc that no byte of a sequence follows at once was pressed alone.
    if (escape_gives_up && count == 1 && bytes[0] == '\x1b' && !byte_arrives_within(SEQUENCE_WAIT_MS)) {
      line_discarded = true;
      *out = L'\n';
      return 1;
    }
    // The bytes so far from the start, with a fresh state each time: a state
    // that has seen a character's first bytes would take them twice.
    wchar_t c;
    std::mbstate_t state{};
    size_t used = std::mbrtowc(&c, bytes, count, &state);
    if (used == static_cast<size_t>(-2) && count < sizeof bytes) continue;
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
      // Not a character of this character set: dropped.
      count = 0;
      continue;
    }
    *out = used == 0 ? L'\0' : c;
    return 1;
  }
}

char* copy_of(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p != nullptr) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// libedit's question: the matches of the word before the cursor, as an
// array allocated with malloc: what replaces the word first, then the list
// to show.
char** matches_of(const char* word, int start, int) {
  if (completer == nullptr) return nullptr;
  // start counts characters, not bytes.
  const LineInfoW* line = el_wline(editor);
  std::string before;
  for (const wchar_t* p = line->buffer; p < line->buffer + start && p < line->lastchar; ++p) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(bytes, *p, &state);
    if (n != static_cast<size_t>(-1)) before.append(bytes, n);
  }
  Completions found;
  completer(before, word, found);
  if (found.texts.empty()) return nullptr;
  const bool one = found.texts.size() == 1;
  size_t count = one ? 2 : found.shown.size() + 1;
  char** matches = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
  if (matches == nullptr) return nullptr;
  // One match is given twice, which libedit takes for a single match.
  if (one) {
    matches[0] = copy_of(found.texts[0]);
    matches[1] = copy_of(found.texts[0]);
  } else {
    matches[0] = copy_of(found.common);
    for (size_t k = 0; k < found.shown.size(); ++k) matches[k + 1] = copy_of(found.shown[k]);
  }
  return matches;
}

const char* blank_after(const char*) { return " "; }

unsigned char complete_word(EditLine* el, int) {
  return static_cast<unsigned char>(fn_complete(el, nullptr, matches_of, L" ", nullptr, blank_after,
                                                LISTED_WITHOUT_ASKING, nullptr, nullptr, nullptr,
                                                nullptr));
}

// Ctrl-D: the end of the session on an empty line (libedit's own echoes
// "^D" first), else the character under the cursor deleted.
unsigned char end_or_delete(EditLine* el, int) {
  const LineInfo* line = el_line(el);
  if (line->buffer == line->lastchar) return CC_EOF;
  if (line->cursor == line->lastchar) return CC_NORM;
  el_cursor(el, 1);
  el_deletestr(el, 1);
  return CC_REFRESH;
}

void start_editor() {
  // Typed characters beyond ASCII are decoded in the user's character set.
  std::setlocale(LC_CTYPE, "");
  editor = el_init("zarnik", stdin, stdout, stderr);
  recall = new_recall_list();
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_SIGNAL, 0);
  el_set(editor, EL_PROMPT, prompt_of);
  el_set(editor, EL_HIST, history, recall);
  el_set(editor, EL_GETCFN, read_editor_char);
  el_set(editor, EL_ADDFN, "zarnik-complete", "complete a name", complete_word);
  el_set(editor, EL_BIND, "^I", "zarnik-complete", nullptr);
  el_set(editor, EL_ADDFN, "zarnik-end-or-delete", "end the session or delete", end_or_delete);
  el_set(editor, EL_BIND, "^D", "zarnik-end-or-delete", nullptr);
  // The keys of shells that emacs mode binds otherwise or not at all.
  el_set(editor, EL_BIND, "^W", "ed-delete-prev-word", nullptr);
  el_set(editor, EL_BIND, "^U", "vi-kill-line-prev", nullptr);
  el_set(editor, EL_BIND, "^R", "em-inc-search-prev", nullptr);
  const char* const home[] = {"\033[H", "\033OH", "\033[1~", "\033[7~"};
  const char* const end[] = {"\033[F", "\033OF", "\033[4~", "\033[8~"};
  for (const char* key : home) el_set(editor, EL_BIND, key, "ed-move-to-beg", nullptr);
  for (const char* key : end) el_set(editor, EL_BIND, key, "ed-move-to-end", nullptr);
  el_set(editor, EL_BIND, "\033[3~", "ed-delete-next-char", nullptr);
  open_history_file();
}

// kept: whether the line joins the recall history.
LineStatus edit_line(const char* prompt, char* buf, size_t size, bool kept) {
  if (editor == nullptr) {
    enter_editor_mode(true);
    start_editor();
  }
  prompt_text = prompt;
  editor_columns = terminal_columns();
  // Keys typed as soon as the last output shows are then already read raw.
  enter_editor_mode(false);
  flush_output();
  // A Ctrl-C that came after the last command had ended is spent.
  take_interrupt();
  line_discarded = false;
  int count = 0;
  const char* got = el_gets(editor, &count);
  leave_editor_mode();
  if (got == nullptr || count <= 0) {
    // Ctrl-D on an empty line, or the end of input: the shell's prompt
    // comes on a line of its own.
    write_text("\n", 1);
    return LINE_END;
  }
  std::string line(got, static_cast<size_t>(count));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line_discarded) line.clear();
  if (kept && !line.empty() && line != last_entered && (recall_filter == nullptr || recall_filter(line))) {
    HistEvent event;
    history(recall, &event, H_ENTER, line.c_str());
    append_to_history_file(line);
    last_entered = line;
  }
  if (size == 0) return LINE_READ;
  if (line.size() > size - 1) {
    buf[0] = '\0';
    return LINE_TOO_LONG;
  }
  std::memcpy(buf, line.c_str(), line.size() + 1);
  return LINE_READ;
}

}  // namespace

LineStatus read_command_line(const char* prompt, char* buf, size_t size) {
  // In a window beyond the bound, lines are read plainly, as on a dumb
  // terminal.
  if (console_is_interactive() && !window_beyond_frame()) return edit_line(prompt, buf, size, true);
  write_text(prompt, std::strlen(prompt));
  return read_line(buf, size);
}

void set_completer(Completer c) { completer = c; }

void set_recall_filter(RecallFilter filter) { recall_filter = filter; }

bool read_screen_answer(const char* prompt, Completer answer_completer, std::string& answer,
                        const std::string& initial, AnswerRecall recalled) {
  answer.clear();
  if (!console_is_interactive()) return false;
  int rows, columns;
  full_screen_size(&rows, &columns);
  // The last row, emptied, with the cursor shown while the line is typed.
  print_text("\x1b[%d;1H\x1b[K\x1b[?25h", rows);
  if (window_beyond_frame()) {
    write_text(prompt, std::strlen(prompt));
    char line[256];
    if (read_line(line, sizeof line) != LINE_READ) return false;
    answer = line;
    return true;
  }
  if (editor == nullptr) {
    enter_editor_mode(true);
    start_editor();
  }
  // The text to edit comes as if typed; it holds no control character.
  if (!initial.empty()) el_push(editor, initial.c_str());
  Completer saved = completer;
  completer = answer_completer;
  HistEvent event;
  if (recalled == RECALL_SEARCHES) {
    if (searches == nullptr) searches = new_recall_list();
    el_set(editor, EL_HIST, history, searches);
  }
  escape_gives_up = true;
  char line[256];
  LineStatus status = edit_line(prompt, line, sizeof line, false);
  escape_gives_up = false;
  completer = saved;
  if (recalled == RECALL_SEARCHES) {
    el_set(editor, EL_HIST, history, recall);
    if (status == LINE_READ && !line_discarded && line[0] != '\0') history(searches, &event, H_ENTER, line);
  }
  if (status != LINE_READ || line_discarded) return false;
  answer = line;
  return true;
}
