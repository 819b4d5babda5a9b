// Test fixtures of the object display: small ROM images assembled from
// fields, and the captured text of a display.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "entries/entries.h"
#include "objects/objects.h"
#include "platform/console.h"
#include "rom/rom.h"
#include "tests/support/test_support.h"

namespace objects_test {

// The n digits of value as the ROM stores them, least significant first.
inline std::string field(uint32_t value, int n = 5) {
  std::string digits;
  for (int k = 0; k < n; ++k, value >>= 4) digits += hex_char(static_cast<int>(value & 0xF));
  return digits;
}

// Characters, two nibbles each.
inline std::string chars(const std::string& text) {
  std::string digits;
  for (unsigned char c : text) digits += field(c, 2);
  return digits;
}

// A digit text written most significant first, in the ROM's order.
inline std::string reversed(std::string digits) {
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// A ROM image under construction: fields placed at addresses, zeros between.
struct Image {
  std::string nibbles;

  Image& put(int32_t address, const std::string& digits) {
    size_t end = static_cast<size_t>(address) + digits.size();
    if (nibbles.size() < end) nibbles.resize(end, '0');
    nibbles.replace(static_cast<size_t>(address), digits.size(), digits);
    return *this;
  }
  void open() const { open_rom_of(nibbles); }
};

struct Shown {
  std::string text;
  int32_t next;
};

// O at address.
inline Shown show_at(int32_t address) {
  DisplayState display(test_listing());
  start_capture();
  int32_t next = show_object(display, address, true);
  return {take_capture(), next};
}

// One object at address 0 of an image of its own, shown by O: its whole
// text and its next address.
struct DisplayCase {
  const char* what;
  std::string nibbles;
  std::string text;
  int32_t next;
};

inline void expect_display(const DisplayCase& c) {
  SCOPED_TRACE(c.what);
  Image().put(0, c.nibbles).open();
  Shown shown = show_at(0);
  EXPECT_EQ(c.text, shown.text);
  EXPECT_EQ(c.next, shown.next);
}

inline std::string walk_from(int32_t address) {
  start_capture();
  rom_walk(test_listing(), address);
  return take_capture();
}


// Empty tables, from files that do not exist (nothing is built then).
inline void clear_names() {
  start_capture();
  test_workspace().load_entries("NONAMES", TABLE_SUPPORTED);
  test_workspace().load_entries("NONAMES", TABLE_UNSUPPORTED);
  take_capture();
}

// Every test works in its own directory, without names, and with input that
// ends at once (a wait for a key then reads Esc).
class ObjectDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_names();
    feed_input("");
  }
  void TearDown() override { clear_names(); }

  ScopedTempDir dir;
};

}  // namespace objects_test
