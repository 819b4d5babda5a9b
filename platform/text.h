// Small text helpers shared by the commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The next word of a command line: the characters after cursor and the
// blanks that lead them, up to the next blank or the end. Only the blank
// (0x20) separates; a tab belongs to the word. cursor moves past the word.
inline std::string_view next_word(const char*& cursor) {
  while (*cursor == ' ') ++cursor;
  const char* start = cursor;
  while (*cursor != '\0' && *cursor != ' ') ++cursor;
  return std::string_view(start, static_cast<size_t>(cursor - start));
}

#include "platform/messages.h"

// The plural ending of a count in the language of the messages: in French
// none for 0 and 1 ("0 pointeur", "1 entrée") and "s" from 2 on; in English
// "s" for all but 1.
inline const char* plural_s(long count) {
  if (messages_in_english()) return count == 1 || count == -1 ? "" : "s";
  return count >= -1 && count <= 1 ? "" : "s";
}

// A character that the displays do not show as itself: one of the four
// usual letters after a backslash, or a backslash and two hexadecimal
// digits. Returns the length written to out.
inline size_t char_escape(int c, char out[3]) {
  static const char DIGITS[] = "0123456789ABCDEF";
  out[0] = '\\';
  switch (c) {
    case 10: out[1] = 'n'; return 2;
    case 13: out[1] = 'r'; return 2;
    case 12: out[1] = 'f'; return 2;
    case 9: out[1] = 't'; return 2;
    default: break;
  }
  out[1] = DIGITS[(c >> 4) & 0xF];
  out[2] = DIGITS[c & 0xF];
  return 3;
}

// The first eight bytes of a text, a missing one as zero, as a number:
// where two keys differ, the texts compare the same way (at the first byte
// that differs, the lower one is a lower byte of its text, or missing, and
// then its text is a prefix of the other), so that a sort of many texts
// compares the texts themselves only where the keys are equal.
inline uint64_t leading_bytes_key(std::string_view text) {
  uint64_t key = 0;
  for (size_t k = 0; k < 8; ++k) key = key << 8 | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0u);
  return key;
}

// Whether a byte of text may need escaping: a C0 control, DEL, or any byte
// of the upper half (a C1 control or a byte that is no well-formed UTF-8
// begins there). Text without one is shown as it is, unchanged.
inline bool may_need_escape(unsigned char c) { return c < 32 || c >= 127; }

// A text that came from outside (typed, or read from a file) as a message
// or a listing shows it: each control character (C0, DEL and the C1 range
// U+0080 to U+009F, U+009B being CSI) escaped as the displays escape
// characters, by its code, and each byte that is not part of well-formed
// UTF-8 by its value (0xFF as "\FF"), so that none reaches the terminal as
// a control sequence or breaks its decoding; every other character stays
// as it is.
inline std::string control_chars_escaped(std::string_view text);

// The code point that begins at text[at] and its length; -1 when the bytes
// there are no well-formed UTF-8 (overlong forms, surrogates and values
// above U+10FFFF included).
inline int32_t utf8_at(std::string_view text, size_t at, size_t* length) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) {
    *length = 1;
    return c;
  }
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || at + n > text.size()) return -1;
  int32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(text[at + k]);
    if ((d & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (d & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return -1;
  *length = n;
  return cp;
}

// Whether a character takes two columns of a terminal: the East Asian wide
// and fullwidth blocks (Hangul Jamo and syllables, the CJK radicals,
// punctuation, kana and ideographs, Yi, the fullwidth forms, the emoji
// blocks, the ideographs of planes 2 and 3). A table of our own, so that
// the cut of a row does not hang on the locale; the few wide symbols
// scattered elsewhere count one column.
inline bool wide_code_point(int32_t cp) {
  static const int32_t RANGES[][2] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
      {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
      {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  if (cp < 0x1100) return false;
  for (const auto& range : RANGES)
    if (cp >= range[0] && cp <= range[1]) return true;
  return false;
}

// How much of a text fits in a number of columns of a terminal: one for
// each character of UTF-8 (counted at its first byte, a byte that begins
// none counting one), two for a wide one (wide_code_point), which is left
// out whole where only one column is left. The bytes that fit, and in
// *taken (unless null) the columns they take.
inline size_t utf8_fitting(std::string_view text, size_t columns, size_t* taken) {
  size_t end = 0, count = 0;
  while (end < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[end]);
    if ((c & 0xC0) == 0x80) {
      ++end;
      continue;
    }
    size_t width = 1, length;
    // Wide characters begin at U+1100, three bytes long and more.
    if (c >= 0xE1) {
      int32_t cp = utf8_at(text, end, &length);
      if (cp >= 0 && wide_code_point(cp)) width = 2;
    }
    if (count + width > columns) break;
    count += width;
    ++end;
  }
  if (taken != nullptr) *taken = count;
  return end;
}

// The length of the well-formed UTF-8 sequence at text[at], or 0 when none
// begins there.
inline size_t utf8_length(std::string_view text, size_t at) {
  size_t n;
  return utf8_at(text, at, &n) < 0 ? 0 : n;
}

inline std::string control_chars_escaped(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  char escape[3];
  for (size_t k = 0; k < text.size();) {
    int c = static_cast<unsigned char>(text[k]);
    if (!may_need_escape(static_cast<unsigned char>(c))) {
      shown += text[k++];
      continue;
    }
    size_t length = 1;
    int32_t code = c < 0x80 ? c : utf8_at(text, k, &length);
    if (code >= 0xA0) {
      shown.append(text.data() + k, length);
    } else {
      // A control (C0, DEL or C1) by its code; an invalid byte by itself.
      shown.append(escape, char_escape(code >= 0 ? code : c, escape));
    }
    k += length;
  }
  return shown;
}
