// Small text helpers shared by the commands.
#pragma once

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
