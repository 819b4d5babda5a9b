// The command line's options that take a value: the value is the next
// argument whatever it reads, and an option without one is a usage error
// in its turn among the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace {

const std::string ZARNIK = ZARNIK_BINARY;

TEST(Startup, OptionValuesAreTheNextArgumentAndTheirLackIsAUsageError) {
  ScopedTempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* first_line;  // of standard error, the usage after it
  };
  const Case cases[] = {
      // Each option that takes a value, as the last argument.
      {{"--atlas"}, "zarnik: --atlas sans argument\n"},
      {{"--source"}, "zarnik: --source sans argument\n"},
      {{"--notes"}, "zarnik: --notes sans argument\n"},
      {{"--lang"}, "zarnik: --lang sans argument\n"},
      {{"-e"}, "zarnik: -e sans argument\n"},
      {{"-f"}, "zarnik: -f sans argument\n"},
      // The arguments are read in order: a fault before it goes first.
      {{"-x", "--notes"}, "zarnik: option inconnue -x\n"},
      // ...but --lang is read before all the others.
      {{"-x", "--lang"}, "zarnik: --lang sans argument\n"},
      // A value that reads as an option is the value: not a language to
      // take, nor an option of its own.
      {{"--notes", "--lang", "-x"}, "zarnik: option inconnue -x\n"},
      {{"--notes", "--lang", "--lang"}, "zarnik: --lang sans argument\n"},
      {{"-f", "--lang"}, "zarnik: fichier de commandes --lang illisible (2)\n"},
      {{"--lang", "-e"}, "zarnik: langue « -e » inconnue (en ou fr)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    RunResult r = run_program(ZARNIK, c.args, "");
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.output);
    EXPECT_EQ(0u, r.errors.find(std::string(c.first_line) + "Usage : zarnik")) << r.errors;
  }
}

}  // namespace
