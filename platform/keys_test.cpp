#include "platform/keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Bytes that arrive in reads: each read after a pause (in milliseconds)
// since the one before it was taken whole.
struct Read {
  int pause_ms;
  std::string bytes;
};

class ScriptedBytes : public ByteSource {
 public:
  explicit ScriptedBytes(std::vector<Read> reads) : reads_(reads.begin(), reads.end()) {}

  // The first byte of a key: the reader waits for it as long as it takes.
  int next_key_byte() { return take(-1); }

  int next_within(int wait_ms) override { return take(wait_ms); }

  int ahead(size_t i) const override {
    if (i < given_back_.size()) return given_back_[i];
    i -= given_back_.size();
    if (reads_.empty() || i >= reads_.front().bytes.size() - taken_) return -1;
    return static_cast<unsigned char>(reads_.front().bytes[taken_ + i]);
  }

  void give_back(unsigned char byte) override { given_back_.push_front(byte); }

 private:
  // wait_ms < 0: without limit.
  int take(int wait_ms) {
    if (!given_back_.empty()) {
      int b = given_back_.front();
      given_back_.pop_front();
      return b;
    }
    if (!reads_.empty() && taken_ == reads_.front().bytes.size()) {
      reads_.pop_front();
      taken_ = 0;
      if (!reads_.empty() && wait_ms >= 0 && reads_.front().pause_ms > wait_ms) {
        // Too late for this wait: the read comes when the next wait begins.
        reads_.front().pause_ms = 0;
        reads_.push_front(Read{0, std::string()});
        return -1;
      }
    }
    if (reads_.empty()) return -1;
    return static_cast<unsigned char>(reads_.front().bytes[taken_++]);
  }

  std::deque<Read> reads_;
  size_t taken_ = 0;
  std::deque<int> given_back_;
};

std::vector<int> keys_of(std::vector<Read> reads, KeyReader reader) {
  ScriptedBytes source(std::move(reads));
  std::vector<int> keys;
  for (int b; (b = source.next_key_byte()) >= 0;) keys.push_back(decode_key(b, source, reader));
  return keys;
}

// Pauses within and beyond the waits of the two kinds of terminal reader.
constexpr int WITHIN_SEQUENCE = SEQUENCE_WAIT_MS / 2;
constexpr int PAST_SEQUENCE = SEQUENCE_WAIT_MS * 2;
static_assert(WITHIN_SEQUENCE > SCREEN_SEQUENCE_WAIT_MS, "a pause between the two waits");

TEST(KeyDecoding, EverySequenceInOneRead) {
  struct Case {
    std::string bytes;
    std::vector<int> terminal;  // read_key on a terminal
    std::vector<int> screen;    // a full-screen display; empty: as on the terminal
  };
  const Case cases[] = {
      {"\r", {KEY_ENTER}, {}},
      {"\n", {KEY_ENTER}, {}},
      {"q", {'q'}, {}},
      {"\x1b[A", {KEY_UP}, {}},
      {"\x1b[B", {KEY_DOWN}, {}},
      {"\x1b[C", {KEY_RIGHT}, {}},
      {"\x1b[D", {KEY_LEFT}, {}},
      {"\x1bOA", {KEY_UP}, {}},
      {"\x1bOB", {KEY_DOWN}, {}},
      {"\x1bOC", {KEY_RIGHT}, {}},
      {"\x1bOD", {KEY_LEFT}, {}},
      {"\x1b[5~", {KEY_PGUP}, {}},
      {"\x1b[6~", {KEY_PGDN}, {}},
      {"\x1b[H", {KEY_HOME}, {}},
      {"\x1bOH", {KEY_HOME}, {}},
      {"\x1b[1~", {KEY_HOME}, {}},
      {"\x1b[7~", {KEY_HOME}, {}},
      {"\x1b[F", {KEY_END}, {}},
      {"\x1bOF", {KEY_END}, {}},
      {"\x1b[4~", {KEY_END}, {}},
      {"\x1b[8~", {KEY_END}, {}},
      {"\x1b[2~", {KEY_INSERT}, {}},
      {"\x1b[3~", {KEY_DELETE}, {}},
      // Modifiers other than Alt leave the key as it is.
      {"\x1b[1;5A", {KEY_UP}, {}},
      {"\x1b[1;2C", {KEY_RIGHT}, {}},
      // Alt with an arrow, in both forms: arrows but in full screen.
      {"\x1b[1;3D", {KEY_LEFT}, {KEY_ALT_LEFT}},
      {"\x1b[1;3C", {KEY_RIGHT}, {KEY_ALT_RIGHT}},
      {"\x1b\x1b[D", {KEY_ESC, KEY_LEFT}, {KEY_ALT_LEFT}},
      {"\x1b\x1bOC", {KEY_ESC, KEY_RIGHT}, {KEY_ALT_RIGHT}},
      {"\x1b\x1b[A", {KEY_ESC, KEY_UP}, {KEY_ESC, KEY_UP}},
      // F-keys and sequences of no key: one KEY_OTHER each, never an Esc.
      {"\x1b[15~", {KEY_OTHER}, {}},
      {"\x1b[99~", {KEY_OTHER}, {}},
      {"\x1bOP", {KEY_OTHER}, {}},
      {"\x1bOS", {KEY_OTHER}, {}},
      {"\x1bO~", {KEY_OTHER}, {}},
      {"\x1b[?25h", {KEY_OTHER}, {}},
      {"\x1b[12345678901;3C", {KEY_RIGHT}, {KEY_ALT_RIGHT}},
      // A byte that cannot go on a sequence ends it and counts on its own.
      {"\x1b[1\r", {KEY_OTHER, KEY_ENTER}, {}},
      {"\x1b[\x1b[A", {KEY_OTHER, KEY_UP}, {}},
      // Cut short by the end of the input.
      {"\x1b[", {KEY_OTHER}, {}},
      {"\x1b[2", {KEY_OTHER}, {}},
      {"\x1bO", {KEY_OTHER}, {}},
      // Esc: alone, or before an ordinary key that then comes on its own.
      {"\x1b", {KEY_ESC}, {}},
      {"\x1bx", {KEY_ESC, 'x'}, {}},
      {"\x1b\r", {KEY_ESC, KEY_ENTER}, {}},
      {"\x1b\x1b", {KEY_ESC, KEY_ESC}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(1));
    EXPECT_EQ(c.terminal, keys_of({{0, c.bytes}}, KEYS_TERMINAL));
    EXPECT_EQ(c.screen.empty() ? c.terminal : c.screen, keys_of({{0, c.bytes}}, KEYS_SCREEN));
  }
}

TEST(KeyDecoding, PipedBytesAreKeysOfTheirOwn) {
  EXPECT_EQ((std::vector<int>{KEY_ESC, '[', 'A', KEY_ENTER, KEY_ENTER, KEY_ESC}),
            keys_of({{0, "\x1b[A\r\n\x1b"}}, KEYS_PIPED));
}

TEST(KeyDecoding, SequencesSplitAcrossReads) {
  struct Case {
    const char* what;
    std::vector<Read> reads;
    KeyReader reader;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"rest within the wait", {{0, "\x1b"}, {WITHIN_SEQUENCE, "[A"}}, KEYS_TERMINAL, {KEY_UP}},
      {"rest past the wait", {{0, "\x1b"}, {PAST_SEQUENCE, "[A"}}, KEYS_TERMINAL, {KEY_ESC, '[', 'A'}},
      {"full screen waits less for a lone Esc",
       {{0, "\x1b"}, {WITHIN_SEQUENCE, "[A"}},
       KEYS_SCREEN,
       {KEY_ESC, '[', 'A'}},
      {"full screen, rest at once", {{0, "\x1b"}, {0, "[A"}}, KEYS_SCREEN, {KEY_UP}},
      {"parameters within the wait",
       {{0, "\x1b["}, {WITHIN_SEQUENCE, "5"}, {WITHIN_SEQUENCE, "~"}},
       KEYS_SCREEN,
       {KEY_PGUP}},
      {"parameters past the wait",
       {{0, "\x1b[1"}, {PAST_SEQUENCE, ";5A"}},
       KEYS_TERMINAL,
       {KEY_OTHER, ';', '5', 'A'}},
      {"SS3 past the wait", {{0, "\x1bO"}, {PAST_SEQUENCE, "A"}}, KEYS_TERMINAL, {KEY_OTHER, 'A'}},
      // Alt as a second Esc is told only from bytes that came with it.
      {"second Esc alone", {{0, "\x1b\x1b"}, {WITHIN_SEQUENCE, "[C"}}, KEYS_SCREEN, {KEY_ESC, KEY_ESC, '[', 'C'}},
      {"Esc, then Esc with its arrow", {{0, "\x1b"}, {PAST_SEQUENCE, "\x1b[C"}}, KEYS_SCREEN, {KEY_ESC, KEY_RIGHT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.keys, keys_of(c.reads, c.reader));
  }
}

}  // namespace
