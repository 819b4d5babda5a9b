// JSON lines for scripts (--json): each record of a command's output is one
// JSON object on one line, printed through the console's output path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Batch mode with --json: the commands print records instead of text. Off
// unless set at start-up.
void set_json_output(bool on);
bool json_output();

// One record, its fields in the order added; print() ends the line and
// writes it. Every record begins with its "type"; an object without one is
// a value inside a record (value() gives it whole).
class JsonLine {
 public:
  JsonLine() : out_("{") {}
  explicit JsonLine(const char* type);
  JsonLine& text(const char* name, std::string_view value);
  JsonLine& number(const char* name, long long value);
  // An address as the text shows it: five hex digits at least ("0679B").
  JsonLine& address(const char* name, int64_t value);
  JsonLine& flag(const char* name, bool value);
  JsonLine& null(const char* name);
  JsonLine& texts(const char* name, const std::vector<std::string>& values);
  JsonLine& addresses(const char* name, const std::vector<int32_t>& values);
  // An array of objects, each as value() gave it.
  JsonLine& objects(const char* name, const std::vector<std::string>& values);
  std::string value() const { return out_ + "}"; }
  void print();

 private:
  void key(const char* name);
  std::string out_;
};

// The text as a JSON string, quotes included: control characters (C0, DEL
// and C1) escaped as \u00XX, and every byte that is not part of well-formed
// UTF-8 given as U+FFFD (written \uFFFD), one for each such byte, so that
// the line is always valid and no byte reads as a character it is not.
void append_json_string(std::string& out, std::string_view text);
