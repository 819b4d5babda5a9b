#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

// Long enough for a sanitizer or valgrind build on a busy machine of two
// cores: a passing test never waits for it, a failing one ends after it.
constexpr int SILENCE_MS = 30000;

// In the child: the environment entries, then the program in place of the
// process.
[[noreturn]] void exec_program(const std::string& program, const std::vector<std::string>& args,
                               const Environment& env) {
  for (const std::string& entry : env) putenv(strdup(entry.c_str()));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

void put_stream(int fd, int target) {
  if (fd == SAME_STREAM) return;
  if (fd == NULL_STREAM) {
    fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) _exit(126);
  }
  // dup2 leaves the copy open across exec; a descriptor already in place
  // loses its close-on-exec flag instead.
  if (fd != target)
    dup2(fd, target);
  else
    fcntl(fd, F_SETFD, 0);
}

int status_of(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

pid_t spawn_program(const std::string& program, const std::vector<std::string>& args, int in,
                    int out, int err, const Environment& env) {
  pid_t pid = fork();
  if (pid == 0) {
    put_stream(in, 0);
    put_stream(out, 1);
    put_stream(err, 2);
    exec_program(program, args, env);
  }
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

int wait_program(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0)
    if (errno != EINTR) return -1;
  return status_of(raw);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const Environment& env) {
  int in[2], out[2], err[2];
  // Close-on-exec: the program keeps only its copies on 0, 1 and 2, and so
  // sees the end of its input when the test closes its end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = spawn_program(program, args, in[0], out[1], err[1], env);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  // Feed the input and drain both outputs together, so that no pipe fills
  // up.
  RunResult result{0, "", ""};
  size_t sent = 0;
  int to_child = in[1];
  if (input.empty()) {
    close(to_child);
    to_child = -1;
  }
  int from_child[2] = {out[0], err[0]};
  std::string* into[2] = {&result.output, &result.errors};
  char buf[65536];
  while (from_child[0] >= 0 || from_child[1] >= 0) {
    struct pollfd fds[3] = {
        {from_child[0], POLLIN, 0}, {from_child[1], POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (!fds[k].revents) continue;
      ssize_t n = read(from_child[k], buf, sizeof buf);
      if (n > 0) {
        into[k]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(from_child[k]);
        from_child[k] = -1;
      }
    }
    if (to_child >= 0 && fds[2].revents) {
      ssize_t n = write(to_child, input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<size_t>(n);
      if ((n < 0 && errno != EINTR) || sent == input.size()) {
        close(to_child);
        to_child = -1;
      }
    }
  }
  if (to_child >= 0) close(to_child);
  result.status = wait_program(pid);
  return result;
}

// ---- On a pseudo-terminal ---------------------------------------------------

namespace {

pid_t fork_on_terminal(int* master) {
  struct winsize size = {24, 80, 0, 0};
  pid_t pid = forkpty(master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    // The recall history of a session on a terminal goes into the scratch
    // folder, never the user's own; one terminal type for every test.
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr)
      setenv("XDG_STATE_HOME", (std::string(cwd) + "/.state").c_str(), 1);
    setenv("TERM", "xterm", 1);
  }
  return pid;
}

}  // namespace

Terminal::Terminal(const std::string& program, const std::vector<std::string>& args,
                   const Environment& env) {
  pid_ = fork_on_terminal(&master_);
  if (pid_ == 0) exec_program(program, args, env);
}

Terminal::Terminal(const std::function<void()>& child) {
  pid_ = fork_on_terminal(&master_);
  if (pid_ == 0) {
    child();
    _exit(0);
  }
}

Terminal::Terminal(Terminal&& other) noexcept
    : pid_(other.pid_), master_(other.master_), text_(std::move(other.text_)),
      mark_(other.mark_), last_(other.last_) {
  other.pid_ = -1;
  other.master_ = -1;
}

Terminal::~Terminal() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait_program(pid_);
  }
  if (master_ >= 0) close(master_);
}

bool Terminal::read_more() {
  if (master_ < 0) return false;
  struct pollfd fd = {master_, POLLIN, 0};
  if (poll(&fd, 1, SILENCE_MS) <= 0) return false;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;  // EIO once the process and its terminal are gone
  text_.append(buf, static_cast<size_t>(n));
  return true;
}

bool Terminal::wait_for(const std::string& want) {
  size_t at;
  while ((at = text_.find(want, mark_)) == std::string::npos)
    if (!read_more()) return false;
  last_ = mark_;
  mark_ = at + want.size();
  return true;
}

std::string Terminal::next(size_t count) {
  while (text_.size() < mark_ + count)
    if (!read_more()) break;
  return text_.substr(mark_, count);
}

void Terminal::forget() {
  text_.clear();
  mark_ = 0;
  last_ = 0;
}

bool Terminal::type(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void Terminal::resize(int rows, int columns) {
  struct winsize size = {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0,
                         0};
  ioctl(master_, TIOCSWINSZ, &size);
}

tcflag_t Terminal::line_flags() const {
  struct termios t;
  if (tcgetattr(master_, &t) != 0) return ~tcflag_t(0);
  return t.c_lflag & (ECHO | ICANON);
}

bool Terminal::reaches_line_flags(tcflag_t flags) const {
  for (int i = 0; i < SILENCE_MS / 20; ++i) {
    if (line_flags() == flags) return true;
    usleep(20000);
  }
  return false;
}

int Terminal::finish(struct termios* settings) {
  // Drain what is left, so that the process never blocks on a full
  // terminal; then give it a while to end before it is killed.
  while (read_more()) {
  }
  int raw = 0;
  pid_t done = 0;
  for (int i = 0; i < SILENCE_MS / 20 && done == 0; ++i) {
    done = waitpid(pid_, &raw, WNOHANG);
    if (done == 0) usleep(20000);
  }
  int status = done == pid_ ? status_of(raw) : -1;
  if (done == 0) {
    kill(pid_, SIGKILL);
    wait_program(pid_);
  }
  pid_ = -1;
  if (settings) tcgetattr(master_, settings);
  close(master_);
  master_ = -1;
  return status;
}
