#include "platform/json.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/text.h"

namespace {

bool json = false;

// A character of the first plane by its code (all that is escaped lies there).
void append_escaped_code(std::string& out, uint16_t code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04X", code);
  out += buf;
}

}  // namespace

void set_json_output(bool on) { json = on; }
bool json_output() { return json; }

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t k = 0; k < n;) {
    unsigned char c = p[k];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      append_escaped_code(out, c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      size_t length;
      const int32_t code = utf8_at(text, k, &length);
      if (code < 0) {
        // A byte that is no well-formed UTF-8 is no character: it stands as
        // the replacement character, one for each such byte.
        append_escaped_code(out, 0xFFFD);
        ++k;
        continue;
      }
      // A C1 control by its code, as the C0 ones, so that a record shown on
      // a terminal moves no cursor.
      if (code < 0xA0)
        append_escaped_code(out, static_cast<uint16_t>(code));
      else
        out.append(text.data() + k, length);
      k += length;
      continue;
    }
    ++k;
  }
  out += '"';
}

JsonLine::JsonLine(const char* type) : out_("{") { text("type", type); }

void JsonLine::key(const char* name) {
  if (out_.size() > 1) out_ += ',';
  append_json_string(out_, name);
  out_ += ':';
}

JsonLine& JsonLine::text(const char* name, std::string_view value) {
  key(name);
  append_json_string(out_, value);
  return *this;
}

JsonLine& JsonLine::number(const char* name, long long value) {
  key(name);
  out_ += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::address(const char* name, int64_t value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%05llX", static_cast<unsigned long long>(value));
  return text(name, digits);
}

JsonLine& JsonLine::flag(const char* name, bool value) {
  key(name);
  out_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::null(const char* name) {
  key(name);
  out_ += "null";
  return *this;
}

JsonLine& JsonLine::texts(const char* name, const std::vector<std::string>& values) {
  key(name);
  out_ += '[';
  for (size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out_ += ',';
    append_json_string(out_, values[k]);
  }
  out_ += ']';
  return *this;
}

JsonLine& JsonLine::addresses(const char* name, const std::vector<int32_t>& values) {
  std::vector<std::string> texts;
  char digits[24];
  for (int32_t value : values) {
    std::snprintf(digits, sizeof digits, "%05llX", static_cast<unsigned long long>(static_cast<uint32_t>(value)));
    texts.push_back(digits);
  }
  return this->texts(name, texts);
}

JsonLine& JsonLine::objects(const char* name, const std::vector<std::string>& values) {
  key(name);
  out_ += '[';
  for (size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out_ += ',';
    out_ += values[k];
  }
  out_ += ']';
  return *this;
}

void JsonLine::print() {
  out_ += "}\n";
  write_text(out_);
}
