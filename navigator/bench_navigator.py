#!/usr/bin/env python3
"""Times the V view of zarnik on a pseudo-terminal: each key from the moment
it is written to the end of the frame it draws, and the opening of the view
once the flow analysis is done.

  navigator/bench_navigator.py build/zarnik DIR [/LETTER] [ROUNDS]

DIR holds the ROM image and its entries files (a scratch copy: the monitor
writes its index files beside them)."""
import os
import pty
import random
import re
import select
import statistics
import sys
import time

FRAME_END = b"\x1b[?25l"
PROMPT = b"Zarnik: "
CURSOR = re.compile(rb"\x1b\[7m([^\x1b]*)\x1b\[m")


class Session:
    def __init__(self, program, folder, args):
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(folder)
            env = dict(os.environ, TERM="xterm", LINES="24", COLUMNS="80")
            env["XDG_STATE_HOME"] = os.path.join(folder, ".state")
            os.execve(program, [program] + args, env)
        self.pid, self.fd, self.out = pid, fd, b""

    def read_until(self, want, start):
        while self.out.find(want, start) < 0:
            ready, _, _ = select.select([self.fd], [], [], 30)
            if not ready:
                raise RuntimeError("no answer: %r" % self.out[-300:])
            self.out += os.read(self.fd, 1 << 16)
        return self.out.find(want, start) + len(want)

    def key(self, keys):
        """Seconds from the key to the end of its frame, and the frame."""
        start = len(self.out)
        began = time.perf_counter()
        os.write(self.fd, keys)
        end = self.read_until(FRAME_END, start)
        took = time.perf_counter() - began
        return took, self.out[start:end]


def cursor_text(frame):
    found = CURSOR.search(frame)
    return found.group(1).decode("utf-8", "replace") if found else ""


def main():
    program, folder = sys.argv[1], sys.argv[2]
    args = [sys.argv[3]] if len(sys.argv) > 3 else []
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    s = Session(os.path.abspath(program), folder, args)
    s.read_until(PROMPT, 0)

    # The first V makes the analysis; the openings after it are timed.
    first, _ = s.key(b"V 0\r")
    at = len(s.out)
    os.write(s.fd, b"q")
    s.read_until(PROMPT, at)
    openings = []
    # Code, objects (the 48G's three largest programs among its names), an
    # address in no routine, RAM.
    # And 200 addresses drawn at random (the same ones each run).
    rng = random.Random(48)
    places = ["0", "SAVPTR", "DUP", "GETPTR", "1A000", "4F00F", "80000", "ROMPTAB",
              "3303F", "52C36", "2D9F5", "7FFF0", "FFFF0"]
    places += ["%05X" % rng.randrange(0x100000) for _ in range(200)]
    for address in places:
        took, frame = s.key(("V %s\r" % address).encode())
        openings.append(took)
        at = len(s.out)
        os.write(s.fd, b"q")
        s.read_until(PROMPT, at)

    keys = {name: [] for name in ["Down", "Up", "PgDn", "PgUp", "End", "Home", "Enter on a call", "Esc back", "Backspace back"]}
    s.key(b"V SAVPTR\r")
    for _ in range(rounds):
        for name, seq in [("PgDn", b"\x1b[6~"), ("PgUp", b"\x1b[5~"), ("End", b"\x1b[F"), ("Home", b"\x1b[H")]:
            keys[name].append(s.key(seq)[0])
        for _ in range(10):
            keys["Down"].append(s.key(b"\x1b[B")[0])
        for _ in range(10):
            keys["Up"].append(s.key(b"\x1b[A")[0])
        # Down to the next call, follow it and come back.
        for _ in range(200):
            took, frame = s.key(b"\x1b[B")
            keys["Down"].append(took)
            if re.search(r"\bGOS(UB|UBL|BVL)\b", cursor_text(frame)):
                break
        keys["Enter on a call"].append(s.key(b"\r")[0])
        keys["Esc back"].append(s.key(b"\x1b")[0])
        # Again, back with Backspace, which has no wait for a sequence.
        s.key(b"\r")
        keys["Backspace back"].append(s.key(b"\x7f")[0])
        s.key(b"\x1b[B")

    # Across the largest program: its end, its start, a screen at a time.
    at = len(s.out)
    os.write(s.fd, b"q")
    s.read_until(PROMPT, at)
    s.key(b"V 3303F\r")
    for _ in range(rounds):
        keys["End"].append(s.key(b"\x1b[F")[0])
        keys["Home"].append(s.key(b"\x1b[H")[0])
        for _ in range(5):
            keys["PgDn"].append(s.key(b"\x1b[6~")[0])
        for _ in range(5):
            keys["PgUp"].append(s.key(b"\x1b[5~")[0])

    # The keys that do a command's work: the references (as X), the
    # routine (as F), a search (as S) and a typed name; each list left
    # with another key.
    work = {name: [] for name in ["x (references)", "f (routine)", "/ (search)", "g (a name)"]}
    s.key(b"gSAVPTR\r")
    for _ in range(rounds):
        work["x (references)"].append(s.key(b"x")[0])
        s.key(b"z")
        work["f (routine)"].append(s.key(b"f")[0])
        s.key(b"z")
        work["/ (search)"].append(s.key(b"/8F00100\r")[0])
        work["g (a name)"].append(s.key(b"gSAVPTR\r")[0])

    every = [t for times in keys.values() for t in times]
    ms = lambda t: "%.2f ms" % (t * 1000)
    print("first V, analysis included: %s" % ms(first))
    print("opening V after the analysis: median %s, worst %s (%d openings)"
          % (ms(statistics.median(openings)), ms(max(openings)), len(openings)))
    for name, times in keys.items():
        print("%-16s median %s, worst %s (%d keys)" % (name, ms(statistics.median(times)), ms(max(times)), len(times)))
    print("every key:       median %s, worst %s (%d keys)" % (ms(statistics.median(every)), ms(max(every)), len(every)))
    for name, times in work.items():
        print("%-16s median %s, worst %s (%d keys)" % (name, ms(statistics.median(times)), ms(max(times)), len(times)))
    os.write(s.fd, b"q")
    s.read_until(PROMPT, len(s.out) - 100)
    os.write(s.fd, b"Q\r")
    os.waitpid(s.pid, 0)


if __name__ == "__main__":
    main()
