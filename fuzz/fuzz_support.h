// Shared by the fuzz targets: a private scratch directory and small files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Moves into a fresh directory of its own, once per process.
void enter_scratch_directory();
void put_file(const char* name, const uint8_t* data, size_t size);
void put_file(const char* name, const std::string& bytes);
bool read_whole_file(const char* name, std::string& bytes);
// Points the console's input at these bytes, as a pipe would deliver them.
void feed_console(const uint8_t* data, size_t size);
// Stops the fuzzer with a message when a property does not hold.
[[noreturn]] void property_failed(const char* what);
#define CHECK_PROPERTY(cond) \
  do {                       \
    if (!(cond)) property_failed(#cond); \
  } while (0)
