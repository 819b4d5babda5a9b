// Helpers of the disassembler's tests: windows from a few nibbles, tables of
// decoding cases, and entry tables made from small entries texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "disasm/disasm.h"
#include "names/names.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

// The nibbles given, then 0s up to a full window.
inline std::string window_of(const std::string& nibbles) {
  std::string window = nibbles;
  if (window.size() < WINDOW_NIBBLES) window.append(WINDOW_NIBBLES - window.size(), '0');
  return window;
}

struct DecodeCase {
  const char* nibbles;
  const char* text;
  int length;
};

// Decodes every case at address; text and length must match exactly,
// trailing blanks included.
inline void expect_decodes(int32_t address, std::initializer_list<DecodeCase> cases) {
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.nibbles);
    std::string text = "left over";
    EXPECT_EQ(c.length, decode_instruction(test_workspace().names(), address, window_of(c.nibbles).c_str(), text));
    EXPECT_EQ(c.text, text);
  }
}


// Tests of the plain decoding: no address has a name, whatever an earlier
// test of the same run loaded.
class DecodeWithoutNames : public ::testing::Test {
 protected:
  void SetUp() override { load_entry_tables_of("", ""); }

 private:
  ScopedTempDir dir_;
};
