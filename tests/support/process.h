// Running the real programs in end-to-end tests: with pipes, or on a
// pseudo-terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

// Entries "NAME=value" added to (or replacing in) a child's environment.
using Environment = std::vector<std::string>;

// For spawn_program: a stream on /dev/null, or the test's own stream.
constexpr int NULL_STREAM = -1;
constexpr int SAME_STREAM = -2;

// Starts program with args in the current directory, its standard input,
// output and error on the descriptors given.
pid_t spawn_program(const std::string& program, const std::vector<std::string>& args, int in,
                    int out, int err = SAME_STREAM, const Environment& env = {});
// Waits for the process; its exit status, or 128 + the signal that ended it.
int wait_program(pid_t pid);

struct RunResult {
  int status;          // as wait_program
  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
};

// Runs program with args, standard input a pipe that carries input and is
// then closed.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const Environment& env = {});

// A process on a pseudo-terminal of 24 rows and 80 columns, and what it has
// written there. Its TERM is xterm, and its XDG_STATE_HOME the folder
// .state of the current directory (so that no test touches the user's
// recall history). The test reads it as a transcript with a mark: each wait
// moves the mark past what it waited for. A wait gives up after some
// seconds of silence, so a failing test ends rather than hangs. The process
// is killed if it still runs when the Terminal goes.
class Terminal {
 public:
  Terminal(const std::string& program, const std::vector<std::string>& args = {},
           const Environment& env = {});
  // A forked copy of the test runs child() on the terminal instead of a
  // program, and must end the process itself.
  explicit Terminal(const std::function<void()>& child);
  Terminal(Terminal&& other) noexcept;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal();

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }

  // Reads on until want appears after the mark; true when it did, and the
  // mark is then just past it.
  bool wait_for(const std::string& want);
  // What the last successful wait_for passed over, want included.
  std::string last() const { return text_.substr(last_, mark_ - last_); }
  // The count characters after the mark, once that many have come (fewer
  // on silence); the mark stays.
  std::string next(size_t count);
  // Everything read so far, and the part after the mark.
  const std::string& text() const { return text_; }
  std::string rest() const { return text_.substr(mark_); }
  size_t mark() const { return mark_; }
  // Reads whatever comes next; false on silence or once the process is
  // gone.
  bool read_some() { return read_more(); }
  // Drops everything read so far: the transcript starts again, empty.
  void forget();

  // Sends bytes as typed keys; true when all of them went.
  bool type(const std::string& bytes);
  // Changes the terminal's size; the process gets SIGWINCH.
  void resize(int rows, int columns);
  // ECHO and ICANON as the process has set them now (all bits set when the
  // settings cannot be read).
  tcflag_t line_flags() const;
  // Waits until line_flags() is flags; true when it came to that.
  bool reaches_line_flags(tcflag_t flags) const;
  // Waits until the process has turned echo and canonical mode off, as it
  // does while it reads or polls keys.
  bool reaches_key_mode() const { return reaches_line_flags(0); }

  // Reads everything left and waits for the end of the process; its status
  // as wait_program. The terminal's settings as the process left them go to
  // *settings.
  int finish(struct termios* settings = nullptr);

 private:
  bool read_more();

  pid_t pid_ = -1;
  int master_ = -1;
  std::string text_;
  size_t mark_ = 0;
  size_t last_ = 0;
};
