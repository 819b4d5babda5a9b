#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace {

std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

int status_of(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> argv = argv_of(program, args);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  signal(SIGPIPE, SIG_IGN);
  // Feed the input and drain the output together, so neither pipe fills up.
  size_t sent = 0;
  RunResult result{0, ""};
  bool in_open = true;
  if (input.empty()) {
    close(in[1]);
    in_open = false;
  }
  char buf[65536];
  for (;;) {
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {in_open ? in[1] : -1, POLLOUT, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents) {
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      result.output.append(buf, static_cast<size_t>(n));
    }
    if (in_open && fds[1].revents) {
      ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<size_t>(n);
      if (n < 0 || sent == input.size()) {
        close(in[1]);
        in_open = false;
      }
    }
  }
  if (in_open) close(in[1]);
  close(out[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  result.status = status_of(raw);
  return result;
}

PtyProcess start_on_pty(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv = argv_of(program, args);
  PtyProcess p;
  struct winsize ws = {24, 80, 0, 0};
  pid_t pid = forkpty(&p.master, nullptr, nullptr, &ws);
  if (pid == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  p.pid = pid;
  return p;
}

std::string read_pty_until(const PtyProcess& p, const std::string& want) {
  std::string got;
  char buf[4096];
  while (want.empty() || got.find(want) == std::string::npos) {
    struct pollfd fd = {p.master, POLLIN, 0};
    if (poll(&fd, 1, 5000) <= 0) break;
    ssize_t n = read(p.master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

void write_pty(const PtyProcess& p, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = write(p.master, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

int wait_pty(PtyProcess& p, struct termios* settings) {
  // Drain what is left so the child never blocks on a full terminal.
  read_pty_until(p, "");
  int raw = 0;
  waitpid(p.pid, &raw, 0);
  if (settings) tcgetattr(p.master, settings);
  close(p.master);
  p.master = -1;
  return status_of(raw);
}
