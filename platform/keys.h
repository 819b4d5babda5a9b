// Keys: the codes that the reads of keys return, and their decoding from
// the bytes that a terminal sends, as a function of a source of bytes that
// knows nothing of terminals (the console's input, or a table in a test).
#pragma once

#include <cstddef>

// Keys beyond the byte range, decoded from the terminal's escape sequences.
enum {
  KEY_ENTER = 13,
  KEY_ESC = 27,
  KEY_UP = 256,
  KEY_DOWN,
  KEY_LEFT,
  KEY_RIGHT,
  KEY_PGUP,
  KEY_PGDN,
  KEY_HOME,
  KEY_END,
  KEY_INSERT,
  KEY_DELETE,
  KEY_OTHER,  // an F-key or any other sequence: one key, never Esc
};

// The keys and events of a full-screen display, beyond those of read_key.
enum {
  KEY_ALT_LEFT = KEY_OTHER + 1,
  KEY_ALT_RIGHT,
  KEY_RESIZE,     // the window's size changed: draw again to fit
  KEY_REDRAW,     // continued after a stop: the screen was the shell's
  KEY_INTERRUPT,  // Ctrl-C: leave the display
};

// Where the bytes of a key come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte if one arrives within wait_ms milliseconds (0: one that
  // is there already), else -1; -1 also at the end of the input.
  virtual int next_within(int wait_ms) = 0;
  // The byte i places ahead among those received but not yet taken, without
  // waiting; -1 when fewer are there.
  virtual int ahead(size_t i) const = 0;
  // The byte is taken again first, by the next next_within.
  virtual void give_back(unsigned char byte) = 0;
};

// Who reads: a pipe or a file (each byte a key of its own, only CR and LF
// taken for Enter), a terminal, or a full-screen display on one (which also
// tells Alt with the left and right arrows, and waits a shorter time to
// tell a lone Esc).
enum KeyReader { KEYS_PIPED, KEYS_TERMINAL, KEYS_SCREEN };

// How long a terminal may take to send the rest of a sequence after its ESC.
constexpr int SEQUENCE_WAIT_MS = 50;
// In a full-screen display Esc is the key most pressed (back), and its
// redraw waits for this: a terminal writes a key's sequence whole, in one
// write, that a pseudo-terminal or ssh hands on whole, so its bytes come
// together and only a lone Esc waits at all, as briefly as this.
constexpr int SCREEN_SEQUENCE_WAIT_MS = 1;

// The key that begins with the byte first (taken already) and goes on with
// the bytes of rest. A byte that follows a key without belonging to it is
// given back to rest.
int decode_key(int first, ByteSource& rest, KeyReader reader);
