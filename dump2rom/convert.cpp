// The dump's line j (from 0) gives bytes 8j to 8j + 7 of the image: its
// characters 7 to 22 are the nibbles 16j to 16j + 15, in address order.
#include "dump2rom/convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/messages.h"
#include "platform/file.h"
#include "rom/rom.h"

namespace {

const char MSG_NO_INPUT[] = N_("erreur: fichier %s non trouvé\n");
const char MSG_NO_OUTPUT[] = N_("erreur: impossible de créer %s\n");
const char MSG_REFUSED[] = N_("erreur: %s laissé tel quel : %s\n");
const char MSG_SAME_FILE[] = N_("erreur: %s est le fichier d'entrée %s lui-même\n");
const char MSG_SHORT_LINE[] = N_("erreur: ligne %lu trop courte (6 + 16 caractères attendus)\n");
const char MSG_LONG_LINE[] = N_("erreur: ligne %lu trop longue (28 caractères au plus)\n");
const char MSG_NOT_HEX[] = N_("erreur: ligne %lu : caractère non hexadécimal\n");
const char MSG_BEYOND[] = N_("erreur: ligne %lu au-delà de l'adresse FFFFF (%lu lignes, %lu Kio au plus)\n");
const char MSG_READ[] = N_("erreur: lecture de %s impossible (%d)\n");
const char MSG_WRITE[] = N_("erreur: écriture de %s impossible (%d)\n");

constexpr size_t SKIPPED = 6;
constexpr size_t DIGITS = 16;
constexpr size_t MAX_LINE = 28;
constexpr size_t LINE_BOUND = 4096;
// Line j holds the nibbles from address 16j, and the calculator's addresses
// are 20 bits: a line past this one holds no address of any ROM, so the
// dump is refused there rather than written on without end.
constexpr unsigned long MAX_LINES = 0x100000 / DIGITS;

// One line of the dump as DOS text mode delivers it: CR LF is one newline.
// Only the first MAX_LINE + 1 characters are kept; length counts them all.
struct Line {
  char text[MAX_LINE + 2];
  size_t length;
  bool blank;  // only blanks and tabs, however long
};

enum ReadResult { READ_LINE, READ_END, READ_ERROR };

ReadResult read_dump_line(FILE* in, Line& line) {
  line.length = 0;
  line.blank = true;
  int c = getc(in);
  if (c == EOF) return ferror(in) ? READ_ERROR : READ_END;
  while (c != EOF && c != '\n') {
    int next = getc(in);
    if (c == '\r' && next == '\n') break;
    if (line.length < sizeof line.text - 1) line.text[line.length] = static_cast<char>(c);
    if (c != ' ' && c != '\t') line.blank = false;
    ++line.length;
    // A line already too long is read no further: an input without line
    // ends (/dev/zero) would never give its end. Blanks may run on longer,
    // up to a bound of their own.
    if (line.length > MAX_LINE && (!line.blank || line.length > LINE_BOUND)) {
      line.blank = false;
      break;
    }
    c = next;
  }
  if (ferror(in)) return READ_ERROR;
  line.text[line.length < sizeof line.text ? line.length : sizeof line.text - 1] = '\0';
  return READ_LINE;
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int digit_value(char c) {
  // Lower case is accepted as well as upper case.
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return hex_value(c);
}

enum LineFault { LINE_OK, LINE_SHORT, LINE_LONG, LINE_NOT_HEX };

// Checks one line and turns it into its 8 bytes.
LineFault convert_line(const Line& line, unsigned char bytes[8]) {
  if (line.length < SKIPPED + DIGITS) return LINE_SHORT;
  if (line.length > MAX_LINE) return LINE_LONG;
  const char* digits = line.text + SKIPPED;
  for (size_t i = 0; i < DIGITS; ++i)
    if (!is_hex_digit(digits[i])) return LINE_NOT_HEX;
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<unsigned char>(digit_value(digits[2 * i]) + 16 * digit_value(digits[2 * i + 1]));
  return LINE_OK;
}

void report_fault(LineFault fault, unsigned long line_number) {
  switch (fault) {
    case LINE_SHORT: print_message(MSG_SHORT_LINE, line_number); break;
    case LINE_LONG: print_message(MSG_LONG_LINE, line_number); break;
    case LINE_NOT_HEX: print_message(MSG_NOT_HEX, line_number); break;
    case LINE_OK: break;
  }
}

}  // namespace

int convert_dump(const char* input_name, const char* output_name) {
  FILE* in = std::fopen(input_name, "rb");
  if (!in) {
    print_message(MSG_NO_INPUT, input_name);
    return 1;
  }
  // However it is named, the input must not be replaced by its own image.
  if (same_file(input_name, output_name)) {
    print_message(MSG_SAME_FILE, output_name, input_name);
    std::fclose(in);
    return 1;
  }
  // Written beside its final place and renamed over it only when complete:
  // a failed or interrupted conversion never leaves half an image.
  AtomicFile out;
  int refusal = 0;
  if (!out.begin(output_name, &refusal)) {
    if (refusal < 0)
      print_message(MSG_REFUSED, output_name, file_error_text(refusal));
    else
      print_message(MSG_NO_OUTPUT, output_name);
    std::fclose(in);
    return 1;
  }

  unsigned long line_number = 0;
  unsigned long first_blank = 0;  // a run of blank lines not yet known to be the last
  int status = 0;
  Line line;
  for (;;) {
    ReadResult r = read_dump_line(in, line);
    if (r == READ_END) break;
    if (r == READ_ERROR) {
      print_message(MSG_READ, input_name, errno);
      status = 1;
      break;
    }
    ++line_number;
    if (line.blank) {
      if (first_blank == 0) first_blank = line_number;
      continue;
    }
    if (first_blank != 0) {
      // Blank lines are accepted only at the very end of the dump.
      report_fault(LINE_SHORT, first_blank);
      status = 1;
      break;
    }
    if (line_number > MAX_LINES) {
      print_message(MSG_BEYOND, line_number, MAX_LINES, MAX_LINES * 8 / 1024);
      status = 1;
      break;
    }
    unsigned char bytes[8];
    if (LineFault fault = convert_line(line, bytes)) {
      report_fault(fault, line_number);
      status = 1;
      break;
    }
    int err = 0;
    if (!out.write(bytes, sizeof bytes, &err)) {
      print_message(MSG_WRITE, output_name, err);
      status = 1;
      break;
    }
  }
  std::fclose(in);

  if (status != 0) {
    out.discard();
    return status;
  }
  int err = 0;
  if (!out.commit(&err)) {
    print_message(MSG_WRITE, output_name, err);
    return 1;
  }
  return 0;
}
